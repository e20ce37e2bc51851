// A tiny library for the module wrapper's tests.
extern "C" __declspec(dllexport) int KsSvcAnswer() { return 4242; }
