// Placeholder until the callbacks land.
