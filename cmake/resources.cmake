# The Windows resources: the .rc is kept as UTF-8 and converted to code page 1250 for windres.
set(KIV_RESOURCE_OBJECTS "")
