// Linked with every object of one library and what that library links: a symbol the library
// takes from a library above it is missing, and the link fails.
int main() {
    return 0;
}
