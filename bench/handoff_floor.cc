// The floor of the hand-off benchmark: loading the program's libraries and nothing else.
int main() { return 0; }
