#include "driver/driver.h"
int polderix_main(int, char**) { return 1; }
