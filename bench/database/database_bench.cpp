// The document memory's heavy paths through the sql plugin's code: reading 5,000 chunks with
// 1,536-number embeddings (as the retrieval step does), and 1,000 single-row upserts. The select
// is measured in layers so the report can say where the time goes:
//   sqlite_only  - stepping the rows and touching every column (no JSON)
//   to_json      - Connection::select (rows as JSON values)
//   encode       - base::json_text of the rows, the bridge's encoder for replies
//   plugin_call  - SqlService call on its strand, reply handed back, serialised as the bridge
//                  does, and freed
// Run: build-*/bench/database/database_bench
#include <tavelin/database/connection.h>
#include <tavelin/database/sql_service.h>
#include <tavelin/sql_plugin.h>

#include <base/json_text.h>

#include <asio/thread_pool.hpp>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <random>

namespace {

using base::Json;
using tavelin::Connection;

constexpr int kRows = 5000;
constexpr int kDims = 1536;
constexpr const char* kSelect =
    "SELECT id, kind, content, source, source_label, embedding, created_at, session_id, updated_at "
    "FROM memories WHERE deleted_at IS NULL";

std::string embedding_text(std::mt19937& gen) {
  std::uniform_real_distribution<double> d(-0.1, 0.1);
  std::string s = "[";
  char buf[32];
  for (int i = 0; i < kDims; ++i) {
    // Ten significant digits, as embeddings arrive from the embeddings service.
    int n = std::snprintf(buf, sizeof buf, "%.10g", d(gen));
    if (i) s.push_back(',');
    s.append(buf, static_cast<std::size_t>(n));
  }
  s.push_back(']');
  return s;
}

struct Fixture {
  std::filesystem::path dir;
  std::filesystem::path path;
  Fixture() {
    dir = std::filesystem::temp_directory_path() / ("tavelin-db-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    path = dir / "tavelin.db";
    auto r = tavelin::prepare_database(path, tavelin::SqlPluginOptions{});
    if (!r) throw std::runtime_error(r.message());
    auto c = Connection::open(path);
    std::mt19937 gen(42);
    (void)c->execute("BEGIN");
    for (int i = 0; i < kRows; ++i) {
      auto ins = c->execute(
          "INSERT INTO memories (id, kind, content, source, source_label, embedding, created_at) "
          "VALUES (?, 'file', ?, '/home/u/notes.md', 'notes.md', ?, ?)",
          Json::array({"chunk-" + std::to_string(i), std::string(800, 'x'), embedding_text(gen), i}));
      if (!ins) throw std::runtime_error(ins.message());
    }
    (void)c->execute("COMMIT");
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Select5000_SqliteOnly(benchmark::State& state) {
  auto c = Connection::open(fixture().path);
  std::size_t bytes = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c->raw(), kSelect, -1, &st, nullptr);
    bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int col = 0; col < sqlite3_column_count(st); ++col) {
        if (sqlite3_column_type(st, col) == SQLITE_TEXT) {
          benchmark::DoNotOptimize(sqlite3_column_text(st, col));
          bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, col));
        } else {
          benchmark::DoNotOptimize(sqlite3_column_int64(st, col));
        }
      }
    }
    sqlite3_finalize(st);
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Select5000_ToJson(benchmark::State& state) {
  auto c = Connection::open(fixture().path);
  for (auto _ : state) {
    auto rows = c->select(kSelect);
    if (!rows || rows->size() != kRows) state.SkipWithError("select failed");
    benchmark::DoNotOptimize(rows);
  }
}

void BM_Select5000_Encode(benchmark::State& state) {
  auto c = Connection::open(fixture().path);
  auto rows = c->select(kSelect);
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = base::json_text(*rows);  // the bridge's encoder
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["reply_MB"] = static_cast<double>(size) / 1e6;
}

// What a reply path that bypassed the JSON tree would cost: rows written straight from SQLite
// into JSON text (the shell has no raw-JSON reply yet; this bounds what one would save).
void BM_Select5000_DirectText(benchmark::State& state) {
  auto c = Connection::open(fixture().path);
  auto plain = [](const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) {
      if (p[i] < 0x20 || p[i] >= 0x80 || p[i] == '"' || p[i] == '\\') return false;
    }
    return true;
  };
  std::size_t size = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c->raw(), kSelect, -1, &st, nullptr);
    const int cols = sqlite3_column_count(st);
    std::vector<std::string> keys;
    for (int col = 0; col < cols; ++col) keys.push_back(Json(sqlite3_column_name(st, col)).dump() + ":");
    std::string out = "[";
    bool first_row = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
      out += first_row ? "{" : ",{";
      first_row = false;
      for (int col = 0; col < cols; ++col) {
        if (col) out.push_back(',');
        out += keys[static_cast<std::size_t>(col)];
        switch (sqlite3_column_type(st, col)) {
          case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(st, col)); break;
          case SQLITE_NULL: out += "null"; break;
          default: {
            const auto* t = sqlite3_column_text(st, col);
            const int n = sqlite3_column_bytes(st, col);
            if (plain(t, n)) {
              out.push_back('"');
              out.append(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n));
              out.push_back('"');
            } else {
              out += Json(std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n))).dump();
            }
          }
        }
      }
      out.push_back('}');
    }
    out.push_back(']');
    sqlite3_finalize(st);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["reply_MB"] = static_cast<double>(size) / 1e6;
}

struct ServiceHarness {
  asio::thread_pool pool{4};
  tavelin::SqlService service{"sqlite:tavelin.db", fixture().path, pool.get_executor()};
  ServiceHarness() {
    if (!call("load", {{"db", "sqlite:tavelin.db"}})) throw std::runtime_error("load failed");
  }
  ~ServiceHarness() { pool.join(); }
  base::Result<Json> call(std::string_view command, Json args) {
    std::promise<base::Result<Json>> p;
    auto f = p.get_future();
    service.call("main", command, args, [&p](base::Result<Json> r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

void BM_Select5000_PluginCall(benchmark::State& state) {
  ServiceHarness h;
  const Json args = {{"db", "sqlite:tavelin.db"}, {"query", kSelect}, {"values", Json::array()}};
  for (auto _ : state) {
    auto rows = h.call("select", args);
    if (!rows) state.SkipWithError(rows.message().c_str());
    std::string reply = base::json_text(*rows);
    benchmark::DoNotOptimize(reply);
  }
}

// Arg 0: the connection's default (synchronous = FULL: every commit syncs the log);
// arg 1: synchronous = NORMAL, for comparison.
void BM_Upsert1000_PluginCall(benchmark::State& state) {
  ServiceHarness h;
  if (state.range(0) == 1) {
    if (!h.call("execute", {{"db", "sqlite:tavelin.db"}, {"query", "PRAGMA synchronous = NORMAL"}})) {
      state.SkipWithError("pragma failed");
    }
  }
  std::mt19937 gen(7);
  std::vector<std::string> embeddings;
  for (int i = 0; i < 16; ++i) embeddings.push_back(embedding_text(gen));
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      Json args = {{"db", "sqlite:tavelin.db"},
                   {"query",
                    "INSERT INTO memories (id, kind, content, embedding, created_at) VALUES ($1, 'file', $2, $3, $4) "
                    "ON CONFLICT(id) DO UPDATE SET content = excluded.content, embedding = excluded.embedding"},
                   {"values", Json::array({"upsert-" + std::to_string(i), "round " + std::to_string(round),
                                           embeddings[static_cast<std::size_t>(i) % embeddings.size()], i})}};
      auto r = h.call("execute", std::move(args));
      if (!r) state.SkipWithError(r.message().c_str());
    }
    ++round;
  }
}

BENCHMARK(BM_Select5000_SqliteOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Select5000_ToJson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Select5000_Encode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Select5000_PluginCall)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Select5000_DirectText)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Upsert1000_PluginCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
