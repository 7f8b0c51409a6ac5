// Empty: the target that owns a shared precompiled header (see cmake/Precompiled.cmake) needs one
// source to build the header with.
