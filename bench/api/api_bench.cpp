// The service client's C++ work per piece of a chat stream, and its JSON reader.
#include <api/chat.h>
#include <api/json.h>
#include <api/session_config.h>

#include <benchmark/benchmark.h>

namespace {

// One typical event-stream line per piece, as upstreams send them.
std::string piece(int i) {
  // The content reads "word7 " for piece 7, so the texts differ from piece to piece. The blank
  // line at the end closes the event, so every piece is a complete one and none waits for the next
  // feed.
  return R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-test","choices":[{"index":0,"delta":{"content":"word)" +
         std::to_string(i) + R"( "},"finish_reason":null}]})" + "\n\n";
}

// The pieces are built and their bytes added up before the timed loop, so only the parsing is
// measured. A new reader for each iteration keeps state from one stream out of the next.
void BM_ChatStream100kPieces(benchmark::State& state) {
  std::vector<std::string> pieces;
  for (int i = 0; i < 100'000; ++i) pieces.push_back(piece(i));
  std::size_t stream_bytes = 0;
  for (const auto& p : pieces) stream_bytes += p.size();
  for (auto _ : state) {
    api::ChatStreamReader reader;
    std::size_t contents = 0;
    for (const auto& p : pieces) contents += reader.feed(p).size();
    benchmark::DoNotOptimize(contents);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(stream_bytes * state.iterations()));
  // The rate divides the pieces by the measured time and the inversion turns that into time per
  // piece: 50 ms for one iteration gives 0.05 s / 100,000, or 0.5 µs.
  state.counters["us_per_piece"] = benchmark::Counter(100'000.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                      benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_ChatStream100kPieces)->Unit(benchmark::kMillisecond);

void BM_SessionConfigRead(benchmark::State& state) {
  // The "body" field is itself JSON text inside a string, so the reader also has escaped quotes to
  // undo.
  const std::string body =
      R"({"url":"https://up.example/v1/chat/completions","user_token":"tok","model":"gpt-test","body":"{\"temperature\":0.5}","customer_id":42,"customer_email":"a@b.c","customer_name":"A","user_audio":{"url":"https://stt.example/v1","model":"whisper-1","user_token":"t","fallback_url":"https://stt2.example","fallback_user_token":"t2","headers":[{"key":"language","value":"en"}]},"errors":[{"includes":"429","error":"Busy"},{"includes":"","error":"Other"}]})";
  for (auto _ : state) benchmark::DoNotOptimize(api::read_api_response_config(body));
}
BENCHMARK(BM_SessionConfigRead);

}  // namespace

BENCHMARK_MAIN();
