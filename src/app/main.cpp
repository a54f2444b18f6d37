#include <tavelin/startup/run.h>
#include <tavelin_web_assets.h>

int main(int argc, char** argv) { return tavelin::run(tavelin::parse_args(argc, argv), tavelin_web_assets_span()); }
