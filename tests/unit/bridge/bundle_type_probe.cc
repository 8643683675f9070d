// Prints the packaging kind recorded in this executable, or "null".
#include <cstdio>

#include "bridge/bundle_type.h"

int main() {
  auto kind = bridge::bundle_type();
  std::puts(kind ? kind->c_str() : "null");
  return 0;
}
