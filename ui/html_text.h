// The information and licence texts as HTML and as plain text: whether a text is HTML,
// plain text turned into HTML, HTML rendered as plain text, and the document the browser
// loads. Texts are in the ANSI code page.
#pragma once

#include <stddef.h>

// True when somewhere a "</" is followed by a ">" within the next 18 characters: then the
// text counts as HTML.
bool HasClosingTag(const char* text);

// The room TextToHtml and the document need for a text of `length` bytes.
inline size_t htmlCapacity(size_t length) { return 6 * length + 256; }

// Plain text to HTML, in place (the buffer holds htmlCapacity of its length): a style
// element first, blank lines as line breaks, runs of spaces kept. Nothing is escaped.
// Without memory for the work the text stays as it is.
void TextToHtml(char* text);

// The plain rendering of a text (HTML or not): tags dropped, paragraphs and breaks as line
// ends, spaces collapsed, entities of an HTML text dropped. A new heap string (MemFree),
// never longer than the text; null without memory.
char* HtmlToPlain(const char* text);

// The document the browser loads, into `out` (htmlCapacity of the text's length, zero
// filled): the text in an html element, turned into HTML when it is plain. With `utf8`
// it is converted to UTF-8 behind a byte-order mark and declared so; when that cannot be
// done the ANSI bytes stay and the declared charset is spoiled, so that no browser reads
// them as UTF-8. Returns the document's length in bytes.
size_t assembleDocument(const char* text, bool utf8, char* out);
