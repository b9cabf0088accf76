#include "driver/driver.h"

int main(int argc, char** argv) {
  return polderix_main(argc, argv);
}
