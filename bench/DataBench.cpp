// The data controller's row computation beside an in-memory SQLite database doing the same work on
// the same table, with the same output order (the peer: a record engine that filters and sorts
// records of its own):
// - filtering: the records whose number is below half the range, in storage order;
// - sorting by the integer number and by the text name, equal keys in storage order;
// - grouping by the text category: the records in group order and the group boundaries.
// Each runs at 10,000, 100,000 and 1,000,000 records. Before timing, each size checks once that
// the controller and the database give the same records in the same order. The controller's work
// is timed twice: repeated on one controller (which keeps its work memory from one run to the
// next), and as the first work of a freshly loaded controller (the First benchmarks: a controller
// loaded for each run, with the memory the one before freed given back to the system first).
//
// The table: record i has a number (pseudo-random below 1,000,000, so large tables repeat
// numbers), a name of eight lower-case letters and one of 1,000 categories ("category 0417").
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "suite/data/qzCustomData.h"
#include "suite/data/qzData.h"

namespace {

constexpr Integer NumberItem = 0, NameItem = 1, CategoryItem = 2;
constexpr Integer NumberRange = 1000000;

struct TRow {
    Integer Number;
    std::string Name;
    std::string Category;
};

std::vector<TRow> MakeRows(Integer count) {
    std::vector<TRow> rows(static_cast<std::size_t>(count));
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state >> 33);
    };
    char category[32];
    for (TRow& row : rows) {
        row.Number = Integer(next() % NumberRange);
        row.Name.resize(8);
        for (char& c : row.Name) c = char('a' + next() % 26);
        std::snprintf(category, sizeof(category), "category %04u", unsigned(next() % 1000));
        row.Category = category;
    }
    return rows;
}

class TBenchItem : public TObject {};

class TBenchController : public TqzDataController {
public:
    explicit TBenchController(const std::vector<TRow>& rows) : TqzDataController(nullptr) {
        for (TqzValueTypeClass type : {ValueTypeClass<TqzIntegerValueType>(), ValueTypeClass<TqzStringValueType>(),
                                       ValueTypeClass<TqzStringValueType>()}) {
            Items.push_back(std::make_unique<TBenchItem>());
            AddItem(Items.back().get());
            ChangeValueTypeClass(Integer(Items.size()) - 1, type);
        }
        TqzUpdateLock lock(this);
        SetRecordCount(Integer(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            SetValue(Integer(r), NumberItem, rows[r].Number);
            SetValue(Integer(r), NameItem, String(rows[r].Name));
            SetValue(Integer(r), CategoryItem, String(rows[r].Category));
        }
    }
    TObject* GetItem(Integer index) const override { return Items.at(std::size_t(index)).get(); }

    std::vector<Integer> Records() {
        std::vector<Integer> records(std::size_t(GetInfo()->RecordListCount()));
        for (std::size_t p = 0; p < records.size(); ++p) records[p] = GetInfo()->RecordAt(Integer(p));
        return records;
    }
    Integer TopGroups() {
        TqzDataGroups* groups = GetInfo()->GetGroups();
        Integer count = 0;
        for (Integer i = 0; i < groups->ItemCount(); ++i) count += groups->Item(i)->Level == 0;
        return count;
    }

    std::vector<std::unique_ptr<TBenchItem>> Items;
};

class TDatabase {
public:
    explicit TDatabase(const std::vector<TRow>& rows) {
        sqlite3_open(":memory:", &FDb);
        Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, number INTEGER, name TEXT, category TEXT)");
        Exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            sqlite3_bind_int(insert, 1, int(r));
            sqlite3_bind_int(insert, 2, rows[r].Number);
            sqlite3_bind_text(insert, 3, rows[r].Name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, rows[r].Category.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec("COMMIT");
    }
    ~TDatabase() { sqlite3_close(FDb); }

    // The ids the query answers in its first column; with groupColumn >= 0, the number of
    // runs of equal texts in that column.
    std::vector<Integer> Query(const char* sql, Integer* groups = nullptr, int groupColumn = -1) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr);
        std::vector<Integer> ids;
        std::string previous;
        Integer runs = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int(statement, 0));
            if (groupColumn >= 0) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, groupColumn));
                const int length = sqlite3_column_bytes(statement, groupColumn);
                if (runs == 0 || previous.size() != std::size_t(length) ||
                    std::memcmp(previous.data(), text, std::size_t(length)) != 0) {
                    previous.assign(text, std::size_t(length));
                    ++runs;
                }
            }
        }
        sqlite3_finalize(statement);
        if (groups) *groups = runs;
        return ids;
    }

private:
    void Exec(const char* sql) { sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr); }
    sqlite3* FDb = nullptr;
};

struct TTable {
    explicit TTable(Integer count) : Rows(MakeRows(count)), Controller(Rows), Database(Rows) {}
    std::vector<TRow> Rows;
    TBenchController Controller;
    TDatabase Database;
};

TTable& TableOf(Integer count) {
    static std::map<Integer, std::unique_ptr<TTable>> tables;
    auto& table = tables[count];
    if (!table) table = std::make_unique<TTable>(count);
    return *table;
}

// One kind of work: what the controller does and undoes, and the same query.
struct TWork {
    void (*Apply)(TBenchController&);
    void (*Undo)(TBenchController&);
    const char* Sql;
    int GroupColumn;
};

const std::string FilterSql =
    "SELECT id FROM t WHERE number < " + std::to_string(NumberRange / 2) + " ORDER BY id";

const TWork Filter{[](TBenchController& c) { c.GetFilter()->SetActive(true); },
                   [](TBenchController& c) { c.GetFilter()->SetActive(false); }, FilterSql.c_str(), -1};
const TWork SortNumber{[](TBenchController& c) { c.ChangeItemSortOrder(NumberItem, soAscending); },
                       [](TBenchController& c) { c.ChangeItemSortOrder(NumberItem, soNone); },
                       "SELECT id FROM t ORDER BY number, id", -1};
const TWork SortText{[](TBenchController& c) { c.ChangeItemSortOrder(NameItem, soAscending); },
                     [](TBenchController& c) { c.ChangeItemSortOrder(NameItem, soNone); },
                     "SELECT id FROM t ORDER BY name, id", -1};
const TWork Group{[](TBenchController& c) { c.ChangeItemGroupIndex(CategoryItem, 0); },
                  [](TBenchController& c) { c.ChangeItemGroupIndex(CategoryItem, -1); },
                  "SELECT id, category FROM t ORDER BY category, id", 1};

// The filter's condition, as the controllers have it.
void AddFilterCondition(TBenchController& c) {
    if (c.GetFilter()->GetRoot()->Count() == 0)
        c.GetFilter()->AddCondition(nullptr, c.Items[NumberItem].get(), fokLess, NumberRange / 2);
}

// Checks once per table and work that both sides answer the same records in the same order.
bool SameAnswer(TTable& table, const TWork& work, std::string& why) {
    static std::map<std::pair<Integer, const TWork*>, bool> checked;
    const auto key = std::make_pair(Integer(table.Rows.size()), &work);
    if (checked.count(key)) return checked[key];
    TBenchController& c = table.Controller;
    AddFilterCondition(c);
    work.Apply(c);
    const std::vector<Integer> ours = c.Records();
    const Integer ourGroups = c.TopGroups();
    work.Undo(c);
    Integer groups = 0;
    const std::vector<Integer> theirs = table.Database.Query(work.Sql, &groups, work.GroupColumn);
    bool same = ours == theirs && (work.GroupColumn < 0 || groups == ourGroups);
    if (!same)
        why = "the controller answers " + std::to_string(ours.size()) + " records in " +
              std::to_string(ourGroups) + " groups, the database " + std::to_string(theirs.size()) + " in " +
              std::to_string(groups) + (ours.size() == theirs.size() ? " (another order)" : "");
    return checked[key] = same;
}

void RunController(benchmark::State& state, const TWork& work) {
    TTable& table = TableOf(Integer(state.range(0)));
    std::string why;
    if (!SameAnswer(table, work, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        work.Apply(table.Controller);
        state.PauseTiming();
        work.Undo(table.Controller);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The work as the first of a controller just loaded with the table's records.
void RunFirst(benchmark::State& state, const TWork& work) {
    TTable& table = TableOf(Integer(state.range(0)));
    std::string why;
    if (!SameAnswer(table, work, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<TBenchController>(table.Rows);
        AddFilterCondition(*c);
        state.ResumeTiming();
        work.Apply(*c);
        state.PauseTiming();
        c.reset();
        malloc_trim(0); // what it freed goes back to the system, as a fresh process would have it
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RunDatabase(benchmark::State& state, const TWork& work) {
    TTable& table = TableOf(Integer(state.range(0)));
    Integer groups = 0;
    for (auto _ : state) benchmark::DoNotOptimize(table.Database.Query(work.Sql, &groups, work.GroupColumn));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DataFilter(benchmark::State& state) { RunController(state, Filter); }
void BM_DatabaseFilter(benchmark::State& state) { RunDatabase(state, Filter); }
void BM_DataSortNumber(benchmark::State& state) { RunController(state, SortNumber); }
void BM_DatabaseSortNumber(benchmark::State& state) { RunDatabase(state, SortNumber); }
void BM_DataSortText(benchmark::State& state) { RunController(state, SortText); }
void BM_DatabaseSortText(benchmark::State& state) { RunDatabase(state, SortText); }
void BM_DataGroup(benchmark::State& state) { RunController(state, Group); }
void BM_DataFilterFirst(benchmark::State& state) { RunFirst(state, Filter); }
void BM_DataSortNumberFirst(benchmark::State& state) { RunFirst(state, SortNumber); }
void BM_DataSortTextFirst(benchmark::State& state) { RunFirst(state, SortText); }
void BM_DataGroupFirst(benchmark::State& state) { RunFirst(state, Group); }
void BM_DatabaseGroup(benchmark::State& state) { RunDatabase(state, Group); }

#define DATA_BENCHMARK(name) BENCHMARK(name)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)
DATA_BENCHMARK(BM_DataFilter);
DATA_BENCHMARK(BM_DatabaseFilter);
DATA_BENCHMARK(BM_DataSortNumber);
DATA_BENCHMARK(BM_DatabaseSortNumber);
DATA_BENCHMARK(BM_DataSortText);
DATA_BENCHMARK(BM_DatabaseSortText);
DATA_BENCHMARK(BM_DataGroup);
DATA_BENCHMARK(BM_DatabaseGroup);
// A controller is loaded for each run of the first work: fewer runs the larger the table.
#define FIRST_BENCHMARK(name)                                                                            \
    BENCHMARK(name)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK(name)->Arg(100000)->Iterations(4)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK(name)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)
FIRST_BENCHMARK(BM_DataFilterFirst);
FIRST_BENCHMARK(BM_DataSortNumberFirst);
FIRST_BENCHMARK(BM_DataSortTextFirst);
FIRST_BENCHMARK(BM_DataGroupFirst);

} // namespace

BENCHMARK_MAIN();
