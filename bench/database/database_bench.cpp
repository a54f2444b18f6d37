// The document memory's heavy paths through the sql plugin's code: reading 5,000 chunks with
// 1,536-number embeddings as JSON text (a large select), searching 5,000 chunks whose vectors are
// stored as BLOBs (as retrieval does), and 1,000 single-row upserts. The select is measured in
// layers so the report can say where the time goes:
//   sqlite_only  - stepping the rows and touching every column (no JSON)
//   to_json      - Connection::select (rows as JSON values, the form the start-up code reads)
//   encode       - base::json_text of those values (how a value reply becomes text for the page)
//   select_text  - Connection::select_text (the reply text written straight from the statement)
//   plugin_call  - plugin:sql|select through a shell App with the sql plugin, as a page calls
//                  it: the reply reaches a responder set up like the GTK bridge's (text replies
//                  taken as they are, value replies encoded as the bridge encodes them), then freed
// The search, in layers too, on a page's connection:
//   search_scan   - reading every row to its end (the filters' columns lie behind the vector)
//   search_score  - cosine_similarity of every stored vector with a bound query
//   search_top4   - the data layer's search statement: the best 4 by score, with their rows
// Run: build-*/bench/database/database_bench; the same select through the real program and its
// bridge: bench/database/run.sh.
#include <tavelin/database/connection.h>
#include <tavelin/database/sql_plugin.h>
#include <tavelin/database/sql_service.h>

#include <base/json_text.h>
#include <shell/app.h>
#include <shell/fake_backend.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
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

void BM_Select5000_SelectText(benchmark::State& state) {
  auto c = Connection::open(fixture().path);
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = c->select_text(kSelect);
    if (!text) state.SkipWithError(text.message().c_str());
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["reply_MB"] = static_cast<double>(size) / 1e6;
}

struct ServiceHarness {
  tavelin::SqlService service{"sqlite:tavelin.db", fixture().path};
  ServiceHarness() {
    if (!call("load", {{"db", "sqlite:tavelin.db"}})) throw std::runtime_error("load failed");
  }
  base::Result<Json> call(std::string_view command, Json args) {
    std::promise<base::Result<Json>> p;
    auto f = p.get_future();
    auto done = [&p](base::Result<tavelin::SqlReply> r) {
      if (!r) return p.set_value(r.error());
      if (auto* text = std::get_if<tavelin::JsonText>(&r.value())) return p.set_value(Json::parse(text->text));
      p.set_value(std::get<Json>(std::move(r).value()));
    };
    const std::string db = args.value("db", "");
    if (command == "load") service.load("main", db, done);
    else if (command == "select")
      service.select("main", db, args.value("query", ""), args.value("values", Json::array()), done);
    else service.execute("main", db, args.value("query", ""), args.value("values", Json::array()), done);
    return f.get();
  }
};

// A shell App on the fake backend with the sql plugin over the fixture's database.
struct PluginHarness {
  shell::FakeBackend* backend = nullptr;
  std::unique_ptr<shell::App> app;

  PluginHarness() {
    shell::Context ctx;
    ctx.package = {"Tavelin", "1.1.12", "com.tavelin.bench", "desc", "tavelin"};
    shell::Capability cap;
    cap.identifier = "default";
    cap.windows = {"main"};
    cap.commands = {{"sql", {"load", "execute", "select", "close"}}};
    ctx.permissions.capabilities.push_back(cap);
    tavelin::SqlPluginOptions options;
    options.db_folder = [](shell::App&) { return fixture().dir; };
    shell::AppBuilder b;
    b.plugin(tavelin::make_sql_plugin(std::move(options)));
    auto be = std::make_unique<shell::FakeBackend>();
    backend = be.get();
    auto built = b.build(std::move(ctx), std::move(be));
    if (!built) throw std::runtime_error(built.message());
    app = std::move(built).value();
    shell::WindowConfig wc;
    wc.label = "main";
    if (!app->create_window(wc)) throw std::runtime_error("no window");
    if (!call("plugin:sql|load", {{"db", "sqlite:tavelin.db"}}).first) throw std::runtime_error("load failed");
  }
  ~PluginHarness() { app->runtime().shutdown(); }

  // One call; the answer as the text the bridge hands to the page.
  std::pair<bool, std::string> call(const char* cmd, Json args) {
    std::promise<std::pair<bool, std::string>> done;
    auto fut = done.get_future();
    shell::Invocation inv;
    inv.command = cmd;
    inv.payload = std::move(args);
    inv.window = app->get_window("main");
    inv.reply = shell::Responder(
        [&done](bool ok, Json v) {
          done.set_value({ok, ok ? base::json_text(v) : v.get<std::string>()});
        },
        {},
        [&done](std::string text, shell::ByteParts) {
          done.set_value({true, std::move(text)});
        });
    app->handle_invocation(std::move(inv));
    return fut.get();
  }
};

void BM_Select5000_PluginCall(benchmark::State& state) {
  PluginHarness h;
  const Json args = {{"db", "sqlite:tavelin.db"}, {"query", kSelect}, {"values", Json::array()}};
  std::size_t size = 0;
  for (auto _ : state) {
    auto [ok, reply] = h.call("plugin:sql|select", args);
    if (!ok) state.SkipWithError(reply.c_str());
    size = reply.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_MB"] = static_cast<double>(size) / 1e6;
}

// A database of 5,000 chunks as the page stores them: 1,100 characters of text and a vector of
// 1,536 floats as a BLOB each.
struct VectorFixture {
  std::filesystem::path dir;
  std::filesystem::path path;
  std::vector<float> query;
  VectorFixture() {
    dir = std::filesystem::temp_directory_path() / ("tavelin-vector-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    path = dir / "tavelin.db";
    auto r = tavelin::prepare_database(path, tavelin::SqlPluginOptions{});
    if (!r) throw std::runtime_error(r.message());
    auto c = Connection::open(path);
    std::mt19937 gen(42);
    std::uniform_real_distribution<float> d(-1, 1);
    auto vector = [&] {
      Json::binary_t bytes(std::vector<std::uint8_t>(kDims * sizeof(float)));
      for (int i = 0; i < kDims; ++i) {
        const float f = d(gen);
        std::memcpy(bytes.data() + i * sizeof(float), &f, sizeof f);
      }
      return Json::binary(std::move(bytes));
    };
    (void)c->execute("BEGIN");
    for (int i = 0; i < kRows; ++i) {
      auto ins = c->execute(
          "INSERT INTO memories (id, kind, content, source, source_label, embedding, created_at, updated_at) "
          "VALUES (?, 'file', ?, ?, 'doc.txt', ?, ?, ?)",
          Json::array({"chunk-" + std::to_string(i), "chunk " + std::string(1100, 'x'),
                       "/docs/doc-" + std::to_string(i / 200) + ".txt", vector(), i / 200, i / 200}));
      if (!ins) throw std::runtime_error(ins.message());
    }
    (void)c->execute("COMMIT");
    (void)c->execute("PRAGMA wal_checkpoint(TRUNCATE)");
    query.resize(kDims);
    for (auto& x : query) x = d(gen);
  }
  Json query_blob() const {
    Json::binary_t bytes(std::vector<std::uint8_t>(query.size() * sizeof(float)));
    std::memcpy(bytes.data(), query.data(), bytes.size());
    return Json::binary(std::move(bytes));
  }
  ~VectorFixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

VectorFixture& vector_fixture() {
  static VectorFixture f;
  return f;
}

void search_bench(benchmark::State& state, const char* sql, Json values, std::size_t rows) {
  auto c = Connection::open(vector_fixture().path);
  for (auto _ : state) {
    auto r = c->select_text(sql, values);
    if (!r) return state.SkipWithError(r.message().c_str());
    benchmark::DoNotOptimize(r);
  }
  auto check = c->select(sql, values);
  if (!check || check->size() != rows) state.SkipWithError("unexpected rows");
}

void BM_Search5000_Scan(benchmark::State& state) {
  search_bench(state, "SELECT count(*) AS n FROM memories WHERE deleted_at IS NULL", Json::array(), 1);
}

// Arg 0: the query bound as a BLOB; arg 1: as JSON text, read by vector_from_json once.
void BM_Search5000_Score(benchmark::State& state) {
  const bool text = state.range(0) == 1;
  search_bench(
      state,
      text ? "SELECT sum(cosine_similarity(embedding, vector_from_json(?))) AS s FROM memories WHERE deleted_at IS NULL"
           : "SELECT sum(cosine_similarity(embedding, ?)) AS s FROM memories WHERE deleted_at IS NULL",
      Json::array({text ? Json(Json(vector_fixture().query).dump()) : vector_fixture().query_blob()}), 1);
}

// The statement of searchMemories (web/src/documents/memoryStore.ts) for kinds ['file'], all scopes.
void BM_Search5000_Top4(benchmark::State& state) {
  search_bench(state,
               "SELECT m.id, m.kind, m.content, m.source, m.source_label, m.embedding, m.created_at, m.session_id, "
               "best.score FROM (SELECT rowid AS r, created_at, cosine_similarity(embedding, ?) AS score FROM memories "
               "WHERE deleted_at IS NULL AND embedding IS NOT NULL AND kind IN (?) ORDER BY score DESC, created_at, "
               "rowid LIMIT ?) AS best JOIN memories AS m ON m.rowid = best.r WHERE best.score >= ? "
               "ORDER BY best.score DESC, best.created_at, best.r",
               Json::array({vector_fixture().query_blob(), "file", 4, -1}), 4);
}

const char* const kUpsert =
    "INSERT INTO memories (id, kind, content, embedding, created_at) VALUES ($1, 'file', $2, $3, $4) "
    "ON CONFLICT(id) DO UPDATE SET content = excluded.content, embedding = excluded.embedding";

std::vector<std::string> upsert_embeddings() {
  std::mt19937 gen(7);
  std::vector<std::string> embeddings;
  for (int i = 0; i < 16; ++i) embeddings.push_back(embedding_text(gen));
  return embeddings;
}

Json upsert_values(int i, int round, const std::vector<std::string>& embeddings) {
  return Json::array({"upsert-" + std::to_string(i), "round " + std::to_string(round),
                      embeddings[static_cast<std::size_t>(i) % embeddings.size()], i});
}

// 1000 single-row upserts as a page sends them, each its own call and commit.
void BM_Upsert1000_PluginCall(benchmark::State& state) {
  ServiceHarness h;
  const auto embeddings = upsert_embeddings();
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      Json args = {{"db", "sqlite:tavelin.db"}, {"query", kUpsert}, {"values", upsert_values(i, round, embeddings)}};
      auto r = h.call("execute", std::move(args));
      if (!r) state.SkipWithError(r.message().c_str());
    }
    ++round;
  }
}

// The same upserts on a connection of the program's own, for the cost of the durable default.
// Arg 0: synchronous = FULL (every connection's default: each commit syncs the log); arg 1:
// synchronous = NORMAL, which pages may not choose.
void BM_Upsert1000_Connection(benchmark::State& state) {
  auto c = Connection::open(fixture().path, {.source = tavelin::SqlSource::program});
  if (!c) return state.SkipWithError(c.message().c_str());
  if (state.range(0) == 1 && !c->execute("PRAGMA synchronous = NORMAL")) return state.SkipWithError("pragma failed");
  const auto embeddings = upsert_embeddings();
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      auto r = c->execute(kUpsert, upsert_values(i, round, embeddings));
      if (!r) state.SkipWithError(r.message().c_str());
    }
    ++round;
  }
}

BENCHMARK(BM_Select5000_SqliteOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Select5000_ToJson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Select5000_Encode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Select5000_SelectText)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Select5000_PluginCall)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Search5000_Scan)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Search5000_Score)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Search5000_Top4)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Upsert1000_PluginCall)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Upsert1000_Connection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
