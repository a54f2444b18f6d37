#pragma once
// SQL functions over the document memory's vectors, on every connection (pages' and the
// program's). A vector is a BLOB of 32-bit floats in the machine's (little-endian) order, the
// bytes of a Float32Array on the page.
//
//   cosine_similarity(v, query)  the cosine similarity of two vectors: NULL when either is not a
//                                vector (not a BLOB, or a size that is no multiple of 4); 0 when
//                                their lengths differ, they are empty, or either norm is 0. The
//                                query is decoded once per statement when it is a constant or a
//                                bound value (`ORDER BY cosine_similarity(embedding, ?) DESC`).
//   vector_from_json(x)          a text holding a JSON array of numbers, each finite as a 32-bit
//                                float, as a vector; any other value (other text included)
//                                unchanged, so nothing is lost that cannot be converted.
//   vector_to_json(x)            a vector as the JSON array text of its floats, each in the
//                                fewest digits that read back as that float, written as
//                                JavaScript writes numbers (a float that is no number: null);
//                                any other value unchanged.
//
// All three are deterministic, have no side effects and touch no file, and their work is linear
// in the size of their arguments, so pages may call them anywhere (also in a trigger or a view).
// The web data layer's SQL test stand-in (web/src/data/testing/vectorFunctions.ts) implements
// the same three: both are held to tests/database/vector_function_cases.json.
#include <base/result.h>

struct sqlite3;

namespace tavelin {

base::Result<void> register_vector_functions(sqlite3* db);

// cosine_similarity adds with AVX2 instructions where the processor has them, else with SSE2
// ones; both give the same bits. Tests make the second score where the first would.
void use_portable_vector_kernel(bool portable);

}  // namespace tavelin
