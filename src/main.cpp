#include <cstdio>

int main() {
  std::fputs("MIRELO ZEROVO: the window is not built yet.\n", stderr);
  return 0;
}
