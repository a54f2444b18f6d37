// The entry of these tests, which is also the PDF reader the file commands start: they run this
// very executable again to read a PDF, as the program runs itself.
#include <tavelin/files/pdf_reader.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (auto status = tavelin::run_pdf_reader_if_asked(argc, argv)) return *status;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
