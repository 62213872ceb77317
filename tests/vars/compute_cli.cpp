// Evaluates each line of standard input as an expression and prints the result on its own line,
// so outside programs can compare the evaluator with other implementations.
#include <iostream>
#include <string>

#include "vars/kavelin_variables.h"

int main() {
  kavelin::CKavelinVariables store;
  store.AddQuote('\'');
  std::string line;
  while (std::getline(std::cin, line)) std::cout << store.Compute(line) << '\n';
  return 0;
}
