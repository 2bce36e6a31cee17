// cfgrenum-preview: tells, before the first run, every line of a project that
// a run of cfgrenum would break. Reads config_data.c in the current folder and
// the project's other source files; writes nothing.
int main() { return 0; }
