#include <tavelin/startup/run.h>
#include <tavelin_web_assets.h>

int main(int argc, char** argv) {
  // The program also reads PDFs for itself, started again with the reader's command line.
  if (auto status = tavelin::run_helper_if_asked(argc, argv)) return *status;
  return tavelin::run(tavelin::parse_args(argc, argv), tavelin_web_assets_span());
}
