// Finding rows of the line array by text number. Every lookup scans the rows
// in use from row 0 and reads each row's number afresh, so it sees every
// change made so far; the first match in file order wins.
#pragma once

// *arr_pos receives the first row whose text number is txt_num, or -1.
void find_txt_pos(int txt_num, int* arr_pos);

// rows[k] receives what find_txt_pos gives for first + k, for k from 0 to
// count - 1, and *insert_pos what find_txt_insert_pos gives for txt_num, from
// one scan of the rows in use: for a caller that would otherwise make all
// these lookups with no change between them. With insert_pos null, the rows
// alone. With txt_row, *txt_row receives what find_txt_pos gives for txt_num
// when some number of the run is absent (the scan then reads every row);
// otherwise it may be -1 for a number that a row past the run bears.
void find_txt_run_and_insert_pos(int first, int count, int* rows, int txt_num, int* insert_pos,
                                 int* txt_row = nullptr);

// *arr_pos receives the block start for txt_num: its row, or the row before it
// when that row is a header line; 0 when the number is absent or on row 0.
void find_menu_start(int txt_num, int* arr_pos);

// *arr_pos receives the block start of the entry on row `row`, as
// find_menu_start gives it once it has found the entry there (row -1 for none).
void menu_start_at(int row, int* arr_pos);

// *insert_pos receives the row in front of which a block whose first number is
// txt_num belongs: the first row numbered txt_num or higher (txt_last when
// none is), stepping back over a header line right in front of it.
void find_txt_insert_pos(int txt_num, int* insert_pos);

// Strips the leading run of digits and points from the row, in place.
void remove_number(char* txtline);
