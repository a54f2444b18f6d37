// The vector functions of every connection. The case table is shared with the web test adapter,
// which must give the same rows, scores to the last bit.
#include <tavelin/database/connection.h>
#include <tavelin/database/sql_plugin.h>
#include <tavelin/database/vector_functions.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include <testing/files.h>

namespace tavelin {
namespace {

using base::Json;

Json vector_function_cases() {
  std::ifstream in(VECTOR_FUNCTION_CASES);
  EXPECT_TRUE(in) << "cannot read " << VECTOR_FUNCTION_CASES;
  return Json::parse(in);
}

Json blob_of(const std::vector<float>& v) {
  Json::binary_t bytes(std::vector<std::uint8_t>(v.size() * sizeof(float)));
  if (!v.empty()) std::memcpy(bytes.data(), v.data(), bytes.size());
  return Json::binary(std::move(bytes));
}

class VectorFunctions : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(prepare_database(path_, SqlPluginOptions{}).ok()); }
  Connection page() {
    auto c = Connection::open(path_);
    EXPECT_TRUE(c.ok()) << c.message();
    return std::move(c).value();
  }
  Json rows(Connection& c, const std::string& sql, const Json& values = Json::array()) {
    auto r = c.select(sql, values);
    EXPECT_TRUE(r.ok()) << sql << ": " << r.message();
    return r ? *r : Json::array();
  }
  testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "tavelin.db";
};

// With the AVX2 instructions (where the processor has them) and without: the same rows.
class VectorKernels : public VectorFunctions, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    VectorFunctions::SetUp();
    use_portable_vector_kernel(GetParam());
  }
  void TearDown() override { use_portable_vector_kernel(false); }
};

TEST_P(VectorKernels, GiveTheSharedCasesRows) {
  const Json cases = vector_function_cases();
  ASSERT_FALSE(cases["cases"].empty());
  for (const auto& c : cases["cases"]) {
    const std::string sql = c["sql"];
    auto conn = page();
    auto r = conn.select(sql);
    if (c.contains("error")) {
      ASSERT_FALSE(r.ok()) << sql << " was allowed";
      EXPECT_EQ(r.message(), c["error"].get<std::string>()) << sql;
    } else {
      ASSERT_TRUE(r.ok()) << sql << ": " << r.message();
      EXPECT_EQ(*r, c["rows"]) << sql << "\n gave " << r->dump();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VectorKernels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "portable" : "fastest";
                         });

TEST_F(VectorFunctions, BytesAreBoundAsABlob) {
  auto c = page();
  const Json values = Json::array({Json::binary({0x00, 0x00, 0x80, 0x3f}), Json::binary({})});
  EXPECT_EQ(rows(c, "SELECT typeof(?1) AS t, hex(?1) AS h, typeof(?2) AS empty, length(?2) AS n", values),
            Json::parse(R"([{"t":"blob","h":"0000803F","empty":"blob","n":0}])"));
  EXPECT_EQ(rows(c, "SELECT cosine_similarity(?1, ?1) AS s", values), Json::parse(R"([{"s":1.0}])"));
}

TEST_F(VectorFunctions, TheQueryDecodedOncePerStatementScoresEveryRowAsAlone) {
  // Random vectors scored against a bound query in one statement, and each in a statement of its
  // own: the same bits, row by row; and the cosines, to rounding.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  auto random_vector = [&](std::size_t n) {
    std::vector<float> v(n);
    for (auto& x : v) x = u(rng);
    return v;
  };
  auto cosine = [](const std::vector<float>& a, const std::vector<float>& b) {
    double dot = 0, na = 0, nb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      dot += double(a[i]) * b[i];
      na += double(a[i]) * a[i];
      nb += double(b[i]) * b[i];
    }
    return dot / (std::sqrt(na) * std::sqrt(nb));
  };
  auto c = page();
  ASSERT_TRUE(c.execute("CREATE TEMP TABLE v (id INTEGER PRIMARY KEY, e BLOB)"));
  std::vector<std::vector<float>> stored;
  for (int i = 0; i < 40; ++i) {
    // Every eighth row has another length (which scores 0) or no vector.
    stored.push_back(random_vector(i % 8 == 3 ? 1535 : 1536));
    const Json e = i % 8 == 5 ? Json(nullptr) : blob_of(stored.back());
    ASSERT_TRUE(c.execute("INSERT INTO v (id, e) VALUES (?, ?)", Json::array({i, e})));
  }
  const auto q = random_vector(1536);
  const auto together = rows(c, "SELECT id, cosine_similarity(e, ?) AS s FROM v ORDER BY id",
                             Json::array({blob_of(q)}));
  ASSERT_EQ(together.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    const Json& s = together[i]["s"];
    const auto alone = rows(c, "SELECT cosine_similarity(e, ?) AS s FROM v WHERE id = ?", Json::array({blob_of(q), i}));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0]["s"], s) << "row " << i;
    if (i % 8 == 5) {
      EXPECT_TRUE(s.is_null()) << "row " << i;
    } else if (i % 8 == 3) {
      EXPECT_EQ(s, 0.0) << "row " << i;
    } else {
      EXPECT_NEAR(s.get<double>(), cosine(stored[i], q), 1e-12) << "row " << i;
    }
  }
  // Another statement with another query scores with that one.
  const auto other = random_vector(1536);
  const auto with_other = rows(c, "SELECT cosine_similarity(e, ?) AS s FROM v WHERE id = 0",
                               Json::array({blob_of(other)}));
  EXPECT_NEAR(with_other[0]["s"].get<double>(), cosine(stored[0], other), 1e-12);
}

TEST_F(VectorFunctions, RoundTripEveryFloatThroughJsonText) {
  // Floats of every magnitude: the text reads back as the same bits.
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0xffffffffu);
  std::vector<float> v;
  while (v.size() < 4000) {
    const std::uint32_t b = bits(rng);
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (std::isfinite(f) && f != 0) v.push_back(f);  // -0 reads back as 0, as in JavaScript
  }
  auto c = page();
  const auto r = rows(c, "SELECT vector_to_json(?1) AS j, vector_from_json(vector_to_json(?1)) = ?1 AS same",
                      Json::array({blob_of(v)}));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["same"], 1);
  // And it is JSON whose numbers are those floats.
  const Json parsed = Json::parse(r[0]["j"].get<std::string>());
  ASSERT_EQ(parsed.size(), v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const float back = static_cast<float>(parsed[i].get<double>());
    EXPECT_EQ(std::memcmp(&back, &v[i], sizeof back), 0) << i << ": " << parsed[i];
  }
}

}  // namespace
}  // namespace tavelin
