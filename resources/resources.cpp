// The resource collection is compiled in by qt_add_resources; this library
// carries nothing else.
