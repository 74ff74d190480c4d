// The floor of a headless start: a C++ program on the same runtime library
// that answers each line of stdin with one JSON object, and nothing else.
#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << "{\"ok\":true}\n" << std::flush;
    }
    return 0;
}
