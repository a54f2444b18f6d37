# shell_embed_assets(TARGET name DIR dir SYMBOL sym [DEPENDS file...])
#
# Makes a static library `name` holding every file under `dir` as a Brotli-compressed
# shell::Asset table `sym` (+ `sym_count`), with a header `sym.h` declaring it (and `sym_span()`).
# The table is rebuilt when a file under `dir` changes, when files appear or go (the glob is
# re-checked at build time), and when any DEPENDS file changes: pass the stamp of the step that
# produces `dir` (an npm build, say) so a build that creates the folder regenerates the table.
# The compressed files are kept beside the table, named by content, and taken in by the assembler:
# a file that did not change costs neither compression nor compilation (the runtimes under the
# web build's vendor/ are tens of megabytes).
function(shell_embed_assets)
  cmake_parse_arguments(ARG "" "TARGET;DIR;SYMBOL" "DEPENDS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_DIR OR NOT ARG_SYMBOL)
    message(FATAL_ERROR "shell_embed_assets needs TARGET, DIR and SYMBOL")
  endif()
  get_filename_component(dir "${ARG_DIR}" ABSOLUTE)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}")
  set(out_cpp "${out_dir}/${ARG_SYMBOL}.cpp")
  set(out_h "${out_dir}/${ARG_SYMBOL}.h")
  file(MAKE_DIRECTORY "${out_dir}")
  # A removed file leaves every remaining input older than the output; this list file changes
  # (and only then) when the set of files does, so the table is rebuilt for that too.
  string(REPLACE ";" "\n" listing "${files}")
  file(CONFIGURE OUTPUT "${out_dir}/inputs.txt" CONTENT "${listing}\n" @ONLY)
  add_custom_command(
    OUTPUT "${out_cpp}" "${out_h}"
    COMMAND embed_assets --dir "${dir}" --out "${out_cpp}" --header "${out_h}" --symbol "${ARG_SYMBOL}" --quality 9
            --blobs "${out_dir}/blobs"
    DEPENDS embed_assets ${files} "${out_dir}/inputs.txt" ${ARG_DEPENDS}
    COMMENT "Embedding assets of ${dir}"
    VERBATIM)
  add_library(${ARG_TARGET} STATIC "${out_cpp}" "${out_h}")
  target_include_directories(${ARG_TARGET} PUBLIC "${out_dir}")
  target_link_libraries(${ARG_TARGET} PUBLIC shell)
endfunction()
