/* A native library for the callnative tag: method returns a fresh copy of its argument with a prefix,
   Delete frees such copies and counts them; deleted_count returns that count in a static text. */
#include <stdlib.h>
#include <string.h>

static int deleted = 0;

const char* method(const char* param) {
  char* out = malloc(strlen(param) + 8);
  strcpy(out, "native:");
  strcat(out, param);
  return out;
}

const char* deleted_count(const char* param) {
  (void)param;
  static char text[16];
  text[0] = (char)('0' + deleted % 10);
  text[1] = 0;
  return text;
}

void Delete(const char* text) {
  if (text[0] == 'n') ++deleted;
  if (text[0] == 'n') free((void*)text);
}
