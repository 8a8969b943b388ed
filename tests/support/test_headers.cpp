// The object that the test programs' precompiled headers are made with
// (cmake/googletest.cmake); it holds nothing of its own.
