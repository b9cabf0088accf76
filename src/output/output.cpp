#include "output/output.h"
void write_temp_file(boolean*) {}
void rename_files(const char*, boolean*) {}
void make_backup_name(const char*, char*) {}
