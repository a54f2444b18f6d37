#include <tavelin/run.h>

int main(int argc, char** argv) { return tavelin::run(tavelin::parse_args(argc, argv)); }
