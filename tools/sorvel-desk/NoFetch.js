// Put in front of the module's glue (--pre-js, inside its factory): the module fetches
// nothing. Its wasm is inline (SINGLE_FILE); without this the glue would first try to
// fetch that data: URL, which the page's policy refuses (an error on the console), and
// only then decode it itself. With no fetch in its scope it decodes it at once.
var fetch;
