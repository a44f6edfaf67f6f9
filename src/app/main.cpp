// Program entry: the application, the main window, the event loop.
int main() { return 0; }
