/* A native library without Delete: its results can never be freed, so the engine must not take them. */
const char* method(const char* param) { return param; }
