// Corvinal's storage, exchange and report code side by side with SQLite on the same
// synthetic catalogs of 10,000 to 1,000,000 listings: load (text import and index
// rebuild), the import of a record file and rebuild, the index rebuild alone, random
// lookups, each of the four reports to a file, the text export, and single additions and
// deletions committed one by one. SQLite runs at its best: its indexes made after the
// inserts, REINDEX for the rebuild, synchronous FULL for the commits. Prints the median of
// the runs of each workload for both, their ratio, and the peak resident memory of each.
//
// Every run of every workload is a process of its own (this program started again with
// --engine), so that its peak resident memory is its own and neither engine's caches
// survive into the other's runs; the two engines take turns run by run. The report and
// export files of both engines are compared byte for byte.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/catalog_files.h"
#include "bench/gen_catalog.h"
#include "catalog/stamp_rec.h"
#include "exchange/exchange.h"
#include "exchange/utilities.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dosfs.h"
#include "platform/halt.h"
#include "platform/real6.h"
#include "reports/report_select.h"
#include "reports/report_writer.h"
#include "store/data_file.h"
#include "store/index_file.h"
#include "store/journal.h"
#include "store/program_state.h"
#include "store/store_error.h"

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

// "add" and "delete" run in one process: the additions are deleted again, so every run
// starts from the loaded catalog. "records" imports a record file into a catalog of its
// own; every other workload works on the catalog of the last "load".
const char* const kChildWorkloads[] = {"load",     "records",  "rebuild",  "lookup", "report-d",
                                       "report-g", "report-i", "report-x", "export", "churn"};

// The report types by the letter that picks them on the report screen.
std::int16_t ReportTypeOf(char letter) {
  // Takes the last letter of a "report-" workload name. The letter d has no case of its own and
  // falls to the default, as would a letter not listed.
  switch (letter) {
    case 'g':
      return reports::kTypeGeneral;
    case 'i':
      return reports::kTypeInventory;
    case 'x':
      return reports::kTypeXReference;
    default:
      return reports::kTypeDescription;
  }
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Peak resident set of this process in KiB (VmHWM).
long PeakRssKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is six characters long, so the number is parsed from offset 6; strtol skips the
    // blanks before it and stops at the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  // Reached when the status file has no such line or cannot be opened.
  return -1;
}

std::vector<catalog::StampRec> ReadListings(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + hostPath);
  std::vector<catalog::StampRec> out;
  std::string line;
  while (std::getline(in, line)) {
    // getline removes only the line feed, so the carriage return of a CR LF line is cut here,
    // before it can be read as part of the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The listing is added first and then filled in place, which saves copying a parsed one.
    out.emplace_back();
    exchange::ReadSdfLine(line, out.back());
  }
  return out;
}

catalog::CatalogKey PrimaryKeyOf(const catalog::StampRec& r) {
  return catalog::MakeCatalogKey(r.CatType, r.CatNumber, r.CatVariety);
}

// The primary keys of a file's listings; only the keys are kept, so that the lookup
// workload's memory is the engine's own.
std::vector<catalog::CatalogKey> ReadPrimaryKeys(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + hostPath);
  std::vector<catalog::CatalogKey> out;
  std::string line;
  // One listing is reused for all lines, so memory grows by a key per line and not by a whole
  // listing.
  catalog::StampRec r;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    exchange::ReadSdfLine(line, r);
    out.push_back(PrimaryKeyOf(r));
  }
  return out;
}
// Callers test for an empty alternate number first, because such a listing gets no alternate key.
catalog::CatalogKey AlternateKeyOf(const catalog::StampRec& r) {
  return catalog::MakeCatalogKey(r.AltType, r.AltNumber, r.AltVariety);
}

// --- keys for the program's screens ----------------------------------------------------

std::deque<std::string> queuedKeys;

// Hands out the queued keys to blocking reads only: a poll at a report's page break sees
// no key, as when nobody touches the keyboard.
void InstallKeySource() {
  platform::Backend b;
  b.nextKey = [](std::string& bytes, bool wait) {
    if (!wait || queuedKeys.empty()) return false;
    bytes = queuedKeys.front();
    queuedKeys.pop_front();
    return true;
  };
  platform::SetBackend(b);
  platform::ConsoleReset();
}

void QueueKeys(const std::string& text) {
  // One entry per character, since a read of the keyboard takes one whole entry.
  for (char c : text) queuedKeys.push_back(std::string(1, c));
}

// The first character typed into a name field replaces the name that is offered.
void QueueName(const std::string& dosName) {
  QueueKeys(dosName);
  queuedKeys.push_back("\r");
}

// --- the Corvinal side ------------------------------------------------------------------

struct ChildResult {
  // One time for most workloads; "churn" gives two, additions first and deletions second. RunAll
  // relies on that order.
  std::vector<double> seconds;
  long checked = 0;  // listings the workload handled, for the cross-check
};

// Prepares a process for either engine. The SQLite runs need it too, because they read
// D:\CATALOG.SDF and write C:\REPORT.TXT and C:\EXPORT.SDF through the same drive map: C: is the
// engine's own directory and D: the shared input.
void StartCorvinal(const std::string& work, const std::string& data) {
  InstallKeySource();
  store::InitStore();
  std::string error;
  const std::string drives = "D=" + data;
  if (!platform::InitDrives(work, drives.c_str(), error)) throw std::runtime_error(error);
  // Starts from default settings, then names the catalog STAMPFIL on C:, the one that CorvinalLoad
  // creates and the later workloads open.
  app::ProgramState = app::ProgramStateRec{};
  app::ProgramState.Drive = "C:";
  app::ProgramState.Directory = "C:\\";
  app::ProgramState.DataName = "STAMPFIL";
}

void OpenCorvinalCatalog() {
  app::OpenCatalogFiles();
  // The outcome is read from FilesOpen. Stopping here keeps a workload from being timed with no
  // catalog open.
  if (!app::ProgramState.FilesOpen) throw std::runtime_error("the catalog did not open");
}

// Times the import and the index rebuild together. Making the empty files and closing them stay
// outside the clock.
ChildResult CorvinalLoad() {
  app::CloseCatalogFiles();
  store::MakeFile(app::DataFile, "C:\\STAMPFIL.DAT", catalog::kStampRecSize);
  store::MakeIndex(app::PrimaryIndex, "C:\\STAMPFIL.IN1", 5, 0);
  store::MakeIndex(app::AlternateIndex, "C:\\STAMPFIL.IN2", 5, 0);
  app::ProgramState.FilesOpen = true;
  // The name is queued ahead of the clock; ImportCatalog reads it as if it were typed.
  QueueName("D:\\CATALOG.SDF");
  const auto t0 = Clock::now();
  exchange::ImportCatalog(exchange::kSdfFile);
  exchange::RebuildIndexes();
  const auto t1 = Clock::now();
  // The record count is taken while the data file is still open, so it has to come before
  // CloseCatalogFiles.
  ChildResult r{{Seconds(t0, t1)}, store::UsedRecords(app::DataFile)};
  app::CloseCatalogFiles();
  return r;
}

// The record file holds the same listings as the text file; the catalog is one of its own.
ChildResult CorvinalRecordImport() {
  app::CloseCatalogFiles();
  // Another base name leaves the STAMPFIL catalog of the last load untouched for the workloads
  // that follow. RunAll deletes the RECORDS files afterwards.
  app::ProgramState.DataName = "RECORDS";
  store::MakeFile(app::DataFile, "C:\\RECORDS.DAT", catalog::kStampRecSize);
  store::MakeIndex(app::PrimaryIndex, "C:\\RECORDS.IN1", 5, 0);
  store::MakeIndex(app::AlternateIndex, "C:\\RECORDS.IN2", 5, 0);
  app::ProgramState.FilesOpen = true;
  QueueName("D:\\CATALOG.REC");
  const auto t0 = Clock::now();
  exchange::ImportCatalog(exchange::kRecordFile);
  exchange::RebuildIndexes();
  const auto t1 = Clock::now();
  ChildResult r{{Seconds(t0, t1)}, store::UsedRecords(app::DataFile)};
  app::CloseCatalogFiles();
  return r;
}

ChildResult CorvinalRebuild() {
  // Opening the existing catalog is not timed; only the rebuild of its indexes is.
  OpenCorvinalCatalog();
  const auto t0 = Clock::now();
  exchange::RebuildIndexes();
  const auto t1 = Clock::now();
  ChildResult r{{Seconds(t0, t1)}, store::UsedRecords(app::DataFile)};
  app::CloseCatalogFiles();
  return r;
}

ChildResult CorvinalLookup(const std::vector<catalog::CatalogKey>& keys) {
  OpenCorvinalCatalog();
  std::uint8_t image[catalog::kStampRecSize];
  long found = 0;
  const auto t0 = Clock::now();
  // Each key is a copy, so the caller's list stays as it was whatever FindKey does with its
  // argument.
  for (catalog::CatalogKey key : keys) {
    std::int32_t ref = 0;
    store::FindKey(app::PrimaryIndex, ref, key);
    // A key that is not found is left out of the count. RunAll compares that count with SQLite's,
    // so a lookup that only one engine can answer shows up as a mismatch.
    if (!store::StoreOk) continue;
    store::GetRec(app::DataFile, ref, image);
    // Unpacking into the shared listing is part of the measured work, as SqliteLookup also fills
    // all fields of that listing.
    catalog::UnpackStampRec(image, catalog::SharedStampRec);
    ++found;
  }
  const auto t1 = Clock::now();
  app::CloseCatalogFiles();
  return ChildResult{{Seconds(t0, t1)}, found};
}

ChildResult CorvinalReport(char type) {
  OpenCorvinalCatalog();
  // The type, Catalog, File, the name, and a key for the closing pause.
  QueueKeys(std::string(1, type) + "cf");
  QueueName("C:\\REPORT.TXT");
  QueueKeys("x");
  const auto t0 = Clock::now();
  reports::PrintReports();
  const auto t1 = Clock::now();
  // Keys left over mean the screens asked for something other than this script expects, so the
  // time would belong to a different report.
  if (!queuedKeys.empty()) throw std::runtime_error("the report screen took other keys");
  app::CloseCatalogFiles();
  // The 0 is no count: SqliteReport returns 0 as well, and RunAll compares the two report files
  // instead.
  return ChildResult{{Seconds(t0, t1)}, 0};
}

ChildResult CorvinalExport() {
  OpenCorvinalCatalog();
  // RunAll looks for this same name in both engines' directories when it compares the exports.
  QueueName("C:\\EXPORT.SDF");
  const auto t0 = Clock::now();
  exchange::ExportCatalog(exchange::kSdfFile);
  const auto t1 = Clock::now();
  app::CloseCatalogFiles();
  return ChildResult{{Seconds(t0, t1)}, 0};
}

// As the add and delete actions commit: every write of the change held from BeginAction
// on, then the data file's header and every changed index page, through the journal.
void CommitCorvinal() {
  // The three flushes must come before CommitAction, so that the header and the index pages belong
  // to the action being committed.
  store::FlushFile(app::DataFile);
  store::FlushIndex(app::PrimaryIndex);
  store::FlushIndex(app::AlternateIndex);
  store::CommitAction();
}

// Adds all the extra listings, one committed action each, then deletes them again the same way.
// The two phases are timed apart and share t1 as their boundary. It returns the records left,
// which should equal the loaded catalog's count.
ChildResult CorvinalChurn(const std::vector<catalog::StampRec>& extras) {
  OpenCorvinalCatalog();
  std::uint8_t image[catalog::kStampRecSize];
  // Refusals are only counted inside the timed loops; the function throws after the files are
  // closed.
  long refused = 0;
  const auto t0 = Clock::now();
  for (const catalog::StampRec& r : extras) {
    catalog::PackStampRec(r, image);
    std::int32_t recNo = 0;
    // The action opens before the first write, so the record and both of its keys are committed
    // together.
    store::BeginAction();
    store::AddRec(app::DataFile, recNo, image);
    catalog::CatalogKey key = PrimaryKeyOf(r);
    store::AddKey(app::PrimaryIndex, recNo, key);
    if (!store::StoreOk) ++refused;
    // A listing without an alternate number has no entry in the alternate index; the deletion
    // below makes the same test.
    if (!r.AltNumber.Empty()) {
      key = AlternateKeyOf(r);
      store::AddKey(app::AlternateIndex, recNo, key);
      if (!store::StoreOk) ++refused;
    }
    CommitCorvinal();
  }
  const auto t1 = Clock::now();
  for (const catalog::StampRec& r : extras) {
    catalog::CatalogKey key = PrimaryKeyOf(r);
    std::int32_t recNo = 0;
    store::FindKey(app::PrimaryIndex, recNo, key);
    // Leaves before BeginAction, so skipping a listing never leaves an action open.
    if (!store::StoreOk) {
      ++refused;
      continue;
    }
    // The stored record is read back because the alternate key to delete is built from it, as a
    // program that knows only the primary key would have to do.
    store::GetRec(app::DataFile, recNo, image);
    catalog::UnpackStampRec(image, catalog::SharedStampRec);
    store::BeginAction();
    // DeleteKey gets a copy of the record number, set anew before the second call, because recNo
    // itself is still needed for DeleteRec.
    std::int32_t ref = recNo;
    store::DeleteKey(app::PrimaryIndex, ref, key);
    if (!catalog::SharedStampRec.AltNumber.Empty()) {
      key = AlternateKeyOf(catalog::SharedStampRec);
      ref = recNo;
      store::DeleteKey(app::AlternateIndex, ref, key);
      if (!store::StoreOk) ++refused;
    }
    store::DeleteRec(app::DataFile, recNo);
    CommitCorvinal();
  }
  const auto t2 = Clock::now();
  const long left = store::UsedRecords(app::DataFile);
  app::CloseCatalogFiles();
  if (refused != 0) throw std::runtime_error("an addition or deletion was refused");
  // Two times, so RunAll makes two table rows of them: "add" from t0 to t1 and "delete" from t1 to
  // t2.
  return ChildResult{{Seconds(t0, t1), Seconds(t1, t2)}, left};
}

// --- the SQLite side --------------------------------------------------------------------

// The listing's columns, in stored order, and its two keys.
constexpr const char* kColumns =
    "cat_type, cat_number, cat_variety, alt_type, alt_number, alt_variety, issue_date, "
    "denomination, description, perforation, series, qty_issued, num_in_pblp, mint_value, "
    "used_value, pblp_value, fdc_value, mint_inv, used_inv, pblp_inv, fdc_inv";
// Must equal the number of names in kColumns. InsertSql adds two for the keys, and BindListing
// fills the resulting 23 parameters.
constexpr int kColumnCount = 21;

// The columns stand in the order of kColumns with the keys last. The id is left out of the insert,
// so SQLite assigns it. SqliteRecordImport copies whole rows by position and depends on both
// databases having this layout.
constexpr const char* kSchema =
    "CREATE TABLE listings (id INTEGER PRIMARY KEY, cat_type TEXT, cat_number TEXT, "
    "cat_variety TEXT, alt_type TEXT, alt_number TEXT, alt_variety TEXT, issue_date TEXT, "
    "denomination TEXT, description TEXT, perforation TEXT, series TEXT, qty_issued REAL, "
    "num_in_pblp INTEGER, mint_value REAL, used_value REAL, pblp_value REAL, fdc_value REAL, "
    "mint_inv INTEGER, used_inv INTEGER, pblp_inv INTEGER, fdc_inv INTEGER, "
    "primary_key BLOB, alternate_key BLOB);";
// UNIQUE makes a second listing with the same key fail. NULL keys do not count as equal in SQLite,
// so many listings without a number can stand side by side.
constexpr const char* kIndexes =
    "CREATE UNIQUE INDEX listings_primary ON listings (primary_key);"
    "CREATE UNIQUE INDEX listings_alternate ON listings (alternate_key);";

// Set (by --index-while-loading) when SQLite's load keeps its indexes while it inserts,
// instead of making them after the inserts in the same transaction (its faster way).
constexpr const char* kIndexWhileVariable = "CORVINAL_BENCH_SQLITE_INDEX_WHILE_LOADING";

// Owns the connection. Declare it ahead of the statements that use it: they are then destroyed
// first, and sqlite3_close refuses to close a connection that still has unfinalized statements.
struct Db {
  sqlite3* db = nullptr;
  ~Db() {
    if (db) sqlite3_close(db);
  }
};

void Check(sqlite3* db, int rc, const char* what) {
  // Accepts three codes because it checks both prepare, which returns SQLITE_OK, and step, which
  // returns SQLITE_ROW or SQLITE_DONE.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  // Runs all the statements in the string, so kIndexes creates both indexes in one call. Rows that
  // a statement returns are dropped, as no callback is given.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // The text is copied before sqlite3_free releases the message that SQLite allocated.
    std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error(std::string(sql) + ": " + text);
  }
}

// Holds a prepared statement for its scope. If preparing fails the constructor throws and the
// destructor does not run; SQLite has then left the pointer null, so nothing leaks.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const std::string& sql) {
    Check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), sql.c_str());
  }
  ~Statement() { sqlite3_finalize(stmt); }
};

void OpenDb(Db& d, const std::string& path) {
  Check(d.db, sqlite3_open(path.c_str(), &d.db), "open");
  // The setting belongs to the connection and is not stored in the file, so it is made on each
  // open. FULL makes SQLite sync at each commit.
  Exec(d.db, "PRAGMA synchronous=FULL");
}

template <std::size_t N>
void BindText(sqlite3_stmt* s, int i, const platform::CountedString<N>& text) {
  // SQLITE_STATIC makes no copy, so the listing must stay alive and unchanged until the statement
  // has been stepped. The callers bind, step and reset before they touch the listing again.
  sqlite3_bind_text(s, i, text.data, static_cast<int>(text.Length()), SQLITE_STATIC);
}
void BindKey(sqlite3_stmt* s, int i, const catalog::CatalogKey& key) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once. That is needed here, since callers pass
  // the temporary result of PrimaryKeyOf or AlternateKeyOf, which is gone when the call returns.
  sqlite3_bind_blob(s, i, key.data, static_cast<int>(key.Length()), SQLITE_TRANSIENT);
}

// Binds the listing to parameters 1 to 23: its columns, then its keys (none for an empty
// number, as the indexes hold none).
void BindListing(sqlite3_stmt* s, const catalog::StampRec& r) {
  // Parameters count from 1 while result columns count from 0, so parameter 12 here is column 11
  // in ReadRow.
  BindText(s, 1, r.CatType);
  BindText(s, 2, r.CatNumber);
  BindText(s, 3, r.CatVariety);
  BindText(s, 4, r.AltType);
  BindText(s, 5, r.AltNumber);
  BindText(s, 6, r.AltVariety);
  BindText(s, 7, r.IssueDate);
  BindText(s, 8, r.Denomination);
  BindText(s, 9, r.Description);
  BindText(s, 10, r.Perforation);
  BindText(s, 11, r.Series);
  sqlite3_bind_double(s, 12, platform::Real6ToDouble(r.QtyIssued));
  sqlite3_bind_int(s, 13, r.NumInPBLP);
  sqlite3_bind_double(s, 14, platform::Real6ToDouble(r.MintValue));
  sqlite3_bind_double(s, 15, platform::Real6ToDouble(r.UsedValue));
  sqlite3_bind_double(s, 16, platform::Real6ToDouble(r.PBLPValue));
  sqlite3_bind_double(s, 17, platform::Real6ToDouble(r.FDCValue));
  sqlite3_bind_int(s, 18, r.MintInv);
  sqlite3_bind_int(s, 19, r.UsedInv);
  sqlite3_bind_int(s, 20, r.PBLPInv);
  sqlite3_bind_int(s, 21, r.FDCInv);
  // The null also keeps such a listing out of the reports and the export, because kOrderedSelect
  // asks for keys that are not null.
  if (r.CatNumber.Empty())
    sqlite3_bind_null(s, 22);
  else
    BindKey(s, 22, PrimaryKeyOf(r));
  if (r.AltNumber.Empty())
    sqlite3_bind_null(s, 23);
  else
    BindKey(s, 23, AlternateKeyOf(r));
}

template <std::size_t N>
void ColumnText(sqlite3_stmt* s, int i, platform::CountedString<N>& text) {
  // The text is fetched before its byte count, the order SQLite asks for, as fetching may convert
  // the value. A NULL column gives a null pointer with length 0 and becomes an empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  text = std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}
platform::Real6 ColumnReal(sqlite3_stmt* s, int i) {
  platform::Real6 v;
  platform::DoubleToReal6(sqlite3_column_double(s, i), v);  // exact: a Real6 came in
  return v;
}

// Reads the columns of a row selected with kColumns into the listing.
void ReadRow(sqlite3_stmt* s, catalog::StampRec& r) {
  // The table has no column for this field, so it is set here; otherwise it would keep the value
  // from whatever the listing held before.
  r.RecStatus = 0;
  // The numbers follow the order of names in kColumns. A column added or moved there has to be
  // changed here and in BindListing.
  ColumnText(s, 0, r.CatType);
  ColumnText(s, 1, r.CatNumber);
  ColumnText(s, 2, r.CatVariety);
  ColumnText(s, 3, r.AltType);
  ColumnText(s, 4, r.AltNumber);
  ColumnText(s, 5, r.AltVariety);
  ColumnText(s, 6, r.IssueDate);
  ColumnText(s, 7, r.Denomination);
  ColumnText(s, 8, r.Description);
  ColumnText(s, 9, r.Perforation);
  ColumnText(s, 10, r.Series);
  r.QtyIssued = ColumnReal(s, 11);
  r.NumInPBLP = static_cast<std::int16_t>(sqlite3_column_int(s, 12));
  r.MintValue = ColumnReal(s, 13);
  r.UsedValue = ColumnReal(s, 14);
  r.PBLPValue = ColumnReal(s, 15);
  r.FDCValue = ColumnReal(s, 16);
  r.MintInv = static_cast<std::int16_t>(sqlite3_column_int(s, 17));
  r.UsedInv = static_cast<std::int16_t>(sqlite3_column_int(s, 18));
  r.PBLPInv = static_cast<std::int16_t>(sqlite3_column_int(s, 19));
  r.FDCInv = static_cast<std::int16_t>(sqlite3_column_int(s, 20));
}

std::string InsertSql() {
  std::string sql =
      std::string("INSERT INTO listings (") + kColumns + ", primary_key, alternate_key) VALUES (";
  // Writes 23 placeholders: a bare "?" first, then ", ?" for each of the others.
  for (int i = 1; i <= kColumnCount + 2; ++i) sql += i == 1 ? "?" : ", ?";
  return sql + ")";
}

// BLOB keys compare byte by byte, so the rows come in the byte order of the keys. The report and
// export need the order of the other engine, as their files are compared byte for byte.
const std::string kOrderedSelect = std::string("SELECT ") + kColumns +
                                   " FROM listings WHERE primary_key IS NOT NULL"
                                   " ORDER BY primary_key";

// Loads the text file into a new database in a single transaction. It serves as a timed workload
// and, with another name, makes the source database for the record import.
ChildResult SqliteLoad(const std::string& work, const std::string& name = "catalog.db") {
  const std::string path = work + "/" + name;
  fs::remove(path);
  // A journal left under this name could be taken for one that belongs to the new database and be
  // rolled back into it.
  fs::remove(path + "-journal");
  Db d;
  OpenDb(d, path);
  Exec(d.db, kSchema);
  // The variable is set by ParseOptions in the parent process and reaches this one through the
  // inherited environment.
  const bool indexAfter = std::getenv(kIndexWhileVariable) == nullptr;
  if (!indexAfter) Exec(d.db, kIndexes);
  platform::TextReader reader;
  if (platform::TextOpen(reader, "D:\\CATALOG.SDF") != 0)
    throw std::runtime_error("cannot open the catalog file");
  catalog::StampRec r;
  std::string line;
  long rows = 0;
  const auto t0 = Clock::now();
  {
    // Prepared once for all rows. The block ends before t1, so finalizing the statement is inside
    // the measured time.
    Statement insert(d.db, InsertSql());
    // One transaction for the whole load: without it each insert would commit, and sync, by
    // itself.
    Exec(d.db, "BEGIN");
    while (platform::TextReadLine(reader, line)) {
      // The same parser as the Corvinal import, so both engines store the same field values.
      exchange::ReadSdfLine(line, r);
      BindListing(insert.stmt, r);
      Check(d.db, sqlite3_step(insert.stmt), "insert");
      // A stepped statement has to be reset before it takes new values. The old bindings survive
      // the reset, but BindListing overwrites all 23.
      sqlite3_reset(insert.stmt);
      ++rows;
    }
    if (indexAfter) Exec(d.db, kIndexes);
    Exec(d.db, "COMMIT");
  }
  const auto t1 = Clock::now();
  platform::TextCloseReader(reader);
  return ChildResult{{Seconds(t0, t1)}, rows};
}

// The peer of the record-file import: the rows of another database (the same listings,
// made by a load outside the timing), copied with INSERT ... SELECT, then both indexes.
ChildResult SqliteRecordImport(const std::string& work, const std::string& data) {
  const std::string path = work + "/records.db";
  fs::remove(path);
  fs::remove(path + "-journal");
  Db d;
  OpenDb(d, path);
  Exec(d.db, kSchema);
  // RunAll creates source.db in the shared data directory before the runs. Attaching it is not
  // timed.
  const std::string attach = "ATTACH DATABASE '" + data + "/source.db' AS source";
  Exec(d.db, attach.c_str());
  const auto t0 = Clock::now();
  Exec(d.db, "BEGIN");
  // Copies by column position, ids included, which works because both tables were made from
  // kSchema.
  Exec(d.db, "INSERT INTO listings SELECT * FROM source.listings");
  Exec(d.db, kIndexes);
  Exec(d.db, "COMMIT");
  const auto t1 = Clock::now();
  // Counted after the clock has stopped, only for the cross-check.
  Statement count(d.db, "SELECT count(*) FROM listings");
  sqlite3_step(count.stmt);
  return ChildResult{{Seconds(t0, t1)}, sqlite3_column_int(count.stmt, 0)};
}

ChildResult SqliteRebuild(const std::string& work) {
  Db d;
  OpenDb(d, work + "/catalog.db");
  const auto t0 = Clock::now();
  // Each REINDEX is a transaction of its own, as no BEGIN surrounds the two.
  Exec(d.db, "REINDEX listings_primary");
  Exec(d.db, "REINDEX listings_alternate");
  const auto t1 = Clock::now();
  Statement count(d.db, "SELECT count(*) FROM listings");
  sqlite3_step(count.stmt);
  return ChildResult{{Seconds(t0, t1)}, sqlite3_column_int(count.stmt, 0)};
}

ChildResult SqliteLookup(const std::string& work, const std::vector<catalog::CatalogKey>& keys) {
  Db d;
  OpenDb(d, work + "/catalog.db");
  // Prepared before the clock starts, so the loop measures binding, stepping and reading the row.
  Statement select(d.db,
                   std::string("SELECT ") + kColumns + " FROM listings WHERE primary_key = ?");
  long found = 0;
  const auto t0 = Clock::now();
  for (const catalog::CatalogKey& key : keys) {
    BindKey(select.stmt, 1, key);
    int rc = sqlite3_step(select.stmt);
    // A key that is not there gives SQLITE_DONE, which passes this check and is simply not
    // counted.
    Check(d.db, rc, "lookup");
    if (rc == SQLITE_ROW) {
      ReadRow(select.stmt, catalog::SharedStampRec);
      ++found;
    }
    // Ends the current lookup; without the reset the next key could not be bound.
    sqlite3_reset(select.stmt);
  }
  const auto t1 = Clock::now();
  return ChildResult{{Seconds(t0, t1)}, found};
}

// The report as the report screen makes it to a file, from the rows in key order.
ChildResult SqliteReport(const std::string& work, char type) {
  Db d;
  OpenDb(d, work + "/catalog.db");
  QueueKeys("x");  // the closing pause
  const auto t0 = Clock::now();
  {
    Statement select(d.db, kOrderedSelect);
    // Sets by hand what the report screen would take from the keys, then uses the program's own
    // page and line writer. What differs from CorvinalReport is where the listings come from.
    reports::ReportType = ReportTypeOf(type);
    reports::ReportRange = reports::kRangeCatalog;
    reports::ReportDestination = reports::kDestFile;
    reports::LinesPerPage = reports::kFilePageLines;
    reports::SetReportLayout(reports::ReportType, reports::kRangeCatalog, false);
    if (reports::OpenReportOutput("C:\\REPORT.TXT") != 0)
      throw std::runtime_error("cannot create the report file");
    reports::PrintPageHeader();
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
      ReadRow(select.stmt, catalog::SharedStampRec);
      // When the writer asks to stop, rc is still SQLITE_ROW, which the check after the loop
      // accepts.
      if (!reports::WriteReportLine()) break;
    }
    Check(d.db, rc, "report");
    reports::FinishReport();
  }
  const auto t1 = Clock::now();
  return ChildResult{{Seconds(t0, t1)}, 0};
}

ChildResult SqliteExport(const std::string& work) {
  Db d;
  OpenDb(d, work + "/catalog.db");
  const auto t0 = Clock::now();
  {
    Statement select(d.db, kOrderedSelect);
    platform::TextWriter writer;
    if (platform::TextCreate(writer, "C:\\EXPORT.SDF") != 0)
      throw std::runtime_error("cannot create the export file");
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
      ReadRow(select.stmt, catalog::SharedStampRec);
      // The line is built by the same function for both engines, so a difference in the files
      // points to different data or order.
      platform::TextWriteLine(writer, exchange::MakeSdfLine(catalog::SharedStampRec));
    }
    Check(d.db, rc, "export");
    // Closing is part of the timed work, and a failure reported at this point means the file
    // cannot be relied on.
    if (platform::TextClose(writer) != 0) throw std::runtime_error("export write failed");
  }
  const auto t1 = Clock::now();
  return ChildResult{{Seconds(t0, t1)}, 0};
}

ChildResult SqliteChurn(const std::string& work, const std::vector<catalog::StampRec>& extras) {
  Db d;
  OpenDb(d, work + "/catalog.db");
  Statement insert(d.db, InsertSql());
  Statement remove(d.db, "DELETE FROM listings WHERE primary_key = ?");
  const auto t0 = Clock::now();
  // No transaction is opened, so SQLite commits after each insert and, below, after each delete.
  // This matches the action per listing in CorvinalChurn.
  for (const catalog::StampRec& r : extras) {
    BindListing(insert.stmt, r);
    Check(d.db, sqlite3_step(insert.stmt), "insert");
    sqlite3_reset(insert.stmt);
  }
  const auto t1 = Clock::now();
  long refused = 0;
  for (const catalog::StampRec& r : extras) {
    BindKey(remove.stmt, 1, PrimaryKeyOf(r));
    Check(d.db, sqlite3_step(remove.stmt), "delete");
    // A DELETE that matches nothing is no error in SQLite, so the number of changed rows has to
    // show it. Exactly one is expected, as the key is unique.
    if (sqlite3_changes(d.db) != 1) ++refused;
    sqlite3_reset(remove.stmt);
  }
  const auto t2 = Clock::now();
  if (refused != 0) throw std::runtime_error("a deletion found no row");
  Statement count(d.db, "SELECT count(*) FROM listings");
  sqlite3_step(count.stmt);
  return ChildResult{{Seconds(t0, t1), Seconds(t1, t2)}, sqlite3_column_int(count.stmt, 0)};
}

// --- one run in a process of its own ---------------------------------------------------

int RunChild(const std::string& engine, const std::string& workload, const std::string& data,
             const std::string& work) {
  // Runs one workload for one engine and reports on standard output. Error text goes to standard
  // error, which the parent does not redirect, and exit code 1 makes SpawnRun throw.
  try {
    StartCorvinal(work, data);
    ChildResult r;
    const bool corvinal = engine == "corvinal";
    if (workload == "load") {
      r = corvinal ? CorvinalLoad() : SqliteLoad(work);
    } else if (workload == "records") {
      r = corvinal ? CorvinalRecordImport() : SqliteRecordImport(work, data);
    } else if (workload == "rebuild") {
      r = corvinal ? CorvinalRebuild() : SqliteRebuild(work);
    } else if (workload == "lookup") {
      // Keys and extra listings are read ahead of the workload, so parsing them is not timed.
      const auto lookups = ReadPrimaryKeys(data + "/LOOKUP.SDF");
      r = corvinal ? CorvinalLookup(lookups) : SqliteLookup(work, lookups);
    } else if (workload.rfind("report-", 0) == 0 && workload.size() == 8) {
      r = corvinal ? CorvinalReport(workload[7]) : SqliteReport(work, workload[7]);
    } else if (workload == "export") {
      r = corvinal ? CorvinalExport() : SqliteExport(work);
    } else if (workload == "churn") {
      // Here whole listings are kept, since both engines need all fields to add them.
      const auto extras = ReadListings(data + "/EXTRA.SDF");
      r = corvinal ? CorvinalChurn(extras) : SqliteChurn(work, extras);
    } else {
      throw std::runtime_error("no workload " + workload);
    }
    // Optional output on standard error, so it does not mix with the lines the parent parses. An
    // SQLite run skips it.
    if (corvinal && std::getenv("CORVINAL_BENCH_COUNTERS")) {
      const store::StoreCounters c = store::GetStoreCounters();
      std::fprintf(stderr,
                   "%s: %llu record reads, %llu record writes, %llu page reads, %llu page "
                   "writes, %llu commits\n",
                   workload.c_str(), static_cast<unsigned long long>(c.RecordReads),
                   static_cast<unsigned long long>(c.RecordWrites),
                   static_cast<unsigned long long>(c.PageReads),
                   static_cast<unsigned long long>(c.PageWrites),
                   static_cast<unsigned long long>(c.Commits));
    }
    // Three lines, each a word and its values, for example "seconds 0.512000 0.498000", "checked
    // 10000" and "rss 20480". The words must match those SpawnRun looks for.
    std::printf("seconds");
    for (double s : r.seconds) std::printf(" %.6f", s);
    std::printf("\nchecked %ld\nrss %ld\n", r.checked, PeakRssKib());
    return 0;
  } catch (const platform::HaltException& h) {
    std::fprintf(stderr, "%s %s: the program stopped (code %d)\n", engine.c_str(), workload.c_str(),
                 h.code);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s %s: %s\n", engine.c_str(), workload.c_str(), e.what());
  }
  return 1;
}

// What one run reported. The -1 values remain when the matching line is missing from the output.
struct RunOutput {
  std::vector<double> seconds;
  long checked = -1;
  long rssKib = -1;
};

// Starts this program again for one run and reads what it reports.
RunOutput SpawnRun(const std::string& engine, const std::string& workload, const std::string& data,
                   const std::string& work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard output becomes the pipe; after that both original descriptors can be closed in the
    // child.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const char* argv[] = {"bench_vs_sqlite", "--engine",   engine.c_str(), workload.c_str(),
                          data.c_str(),      work.c_str(), nullptr};
    // Runs this same executable whatever name or path it was started by. Name, "--engine" and four
    // values make six arguments, the count main tests for.
    execv("/proc/self/exe", const_cast<char* const*>(argv));
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, and 127 makes the parent throw.
    _exit(127);
  }
  // The parent has to close its write end, or the read loop would never see the end of the data.
  close(fds[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe has been read to its end; the other way round, a child blocked on
  // a full pipe would never exit.
  waitpid(pid, &status, 0);
  // Catches a run killed by a signal as well as one that ended with an error code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(engine + " " + workload + " failed");
  RunOutput out;
  std::istringstream lines(text);
  std::string word;
  while (lines >> word) {
    if (word == "seconds") {
      std::string rest;
      // The number of times varies, so the rest of the line is taken and split on its own: two
      // values for "churn", one otherwise.
      std::getline(lines, rest);
      std::istringstream values(rest);
      double v;
      while (values >> v) out.seconds.push_back(v);
    } else if (word == "checked") {
      lines >> out.checked;
    } else if (word == "rss") {
      lines >> out.rssKib;
    }
  }
  return out;
}

// Reads both files in blocks of 64 KiB. For 70,000 bytes it compares 65,536, then 4,464, and then
// both reads give 0, which means equal. Differing lengths show as differing counts, and a file
// that cannot be opened counts as different.
bool SameFile(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (true) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (fa.gcount() == 0) return true;
    if (std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0) return false;
  }
}

// Works on a copy, so the caller's order is kept. With an odd count it takes the middle value, 3
// for {4, 1, 3}; with an even count the mean of the two middle ones, 3 for {9, 2, 4, 1}. The list
// must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line of the table: median seconds of the runs, and the highest peak memory seen in them.
struct Row {
  std::string workload;
  int listings;
  double corvinal, sqlite;
  double corvinalRssMib, sqliteRssMib;
};

std::string Grouped(long v) {
  const std::string digits = std::to_string(v);
  std::string s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Puts a comma where a multiple of three digits remains: 1234567 gives 1,234,567. The test for
    // the sign keeps -123456 from becoming -,123,456.
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') s += ',';
    s += digits[i];
  }
  return s;
}

struct Options {
  std::vector<int> sizes = {10000, 100000, 1000000};
  int runs = 5;
  // Taken from the generator's own default, so the seed is defined in one place.
  std::uint32_t seed = bench::SyntheticCatalogPlan{}.seed;
  bool shuffled = true;
  // Used for the heading of the table only; the SQLite runs learn the setting from the environment
  // variable.
  bool indexAfter = true;
  std::string dir;
  std::vector<std::string> only;  // empty: every workload
};

void PrintTable(const std::vector<Row>& rows, const Options& o) {
  std::printf(
      "\nCorvinal against SQLite %s: median of %d runs in seconds; ratio = Corvinal / "
      "SQLite\n",
      sqlite3_libversion(), o.runs);
  std::printf("catalog file %s; SQLite's load keeps its indexes %s; seed %u\n\n",
              o.shuffled ? "in random order" : "in primary key order",
              o.indexAfter ? "from after the inserts" : "while it inserts", o.seed);
  std::printf("%-8s %10s %11s %11s %7s %14s %12s\n", "workload", "listings", "Corvinal", "SQLite",
              "ratio", "Corvinal RSS", "SQLite RSS");
  // Prints all rows gathered so far, so with several sizes each table repeats the earlier ones. A
  // ratio below 1 means Corvinal took less time.
  for (const Row& r : rows) {
    std::printf("%-8s %10s %11.4f %11.4f %7.2f %10.1f MiB %8.1f MiB\n", r.workload.c_str(),
                Grouped(r.listings).c_str(), r.corvinal, r.sqlite, r.corvinal / r.sqlite,
                r.corvinalRssMib, r.sqliteRssMib);
  }
  std::fflush(stdout);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  // The environment gives the sizes first; a --sizes option read later replaces the whole list.
  if (const char* env = std::getenv("CORVINAL_BENCH_SIZES")) {
    o.sizes.clear();
    std::istringstream in(env);
    std::string item;
    while (std::getline(in, item, ',')) o.sizes.push_back(std::stoi(item));
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and moves the loop's own index past it, so the
    // value is not read as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--sizes") {
      o.sizes.clear();
      std::istringstream in(value());
      std::string item;
      while (std::getline(in, item, ',')) o.sizes.push_back(std::stoi(item));
    } else if (a == "--runs") {
      o.runs = std::stoi(value());
    } else if (a == "--seed") {
      o.seed = static_cast<std::uint32_t>(std::stoul(value()));
    } else if (a == "--ordered") {
      o.shuffled = false;
    } else if (a == "--index-while-loading") {
      setenv(kIndexWhileVariable, "1", 1);  // read by the SQLite runs
      o.indexAfter = false;
    } else if (a == "--dir") {
      o.dir = value();
    } else if (a == "--only") {
      // The names are those in kChildWorkloads, so additions and deletions are chosen together as
      // "churn". Repeated --only options add to the list.
      std::istringstream in(value());
      std::string item;
      while (std::getline(in, item, ',')) o.only.push_back(item);
    } else {
      throw std::runtime_error(
          "usage: bench_vs_sqlite [--sizes N,N,...] [--runs R] [--seed S] "
          "[--ordered] [--index-while-loading] [--dir DIR] [--only load,rebuild,...]");
    }
  }
  // Median needs at least one time per workload.
  if (o.runs < 1) throw std::runtime_error("--runs must be at least 1");
  return o;
}

// The listings of the text file as a record file of 161-byte records, for the record-file
// import.
void WriteRecordFile(const std::string& sdfPath, const std::string& recordPath) {
  std::ifstream in(sdfPath, std::ios::binary);
  std::ofstream out(recordPath, std::ios::binary | std::ios::trunc);
  if (!in || !out) throw std::runtime_error("cannot write " + recordPath);
  std::string line;
  catalog::StampRec r;
  std::uint8_t image[catalog::kStampRecSize];
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    exchange::ReadSdfLine(line, r);
    catalog::PackStampRec(r, image);
    // The records follow each other without a header or separator: 10,000 listings give 1,610,000
    // bytes.
    out.write(reinterpret_cast<const char*>(image), sizeof image);
  }
  if (!out) throw std::runtime_error("cannot write " + recordPath);
}

std::string Hex(const catalog::CatalogKey& key) {
  static const char kDigits[] = "0123456789abcdef";
  std::string h;
  for (std::size_t i = 0; i < key.Length(); ++i) {
    // The cast matters: where char is signed, a byte from 80 up would be negative and index
    // outside the digits. Byte A5 becomes "a5".
    const auto b = static_cast<unsigned char>(key.data[i]);
    h += kDigits[b >> 4];
    h += kDigits[b & 15];
  }
  return h;
}

std::string CsvField(std::string_view text) {
  std::string f = "\"";
  for (char c : text) {
    // A quote inside a field is written twice, so the text 5"x becomes "5""x" with its enclosing
    // quotes.
    if (c == '"') f += '"';
    f += c;
  }
  return f + "\"";
}

// The listings of the text file as CSV for the sqlite3 program's .import: the 21 columns in
// stored order (values with their decimals), then both keys in hexadecimal (empty without
// a number).
void WriteCsvFile(const std::string& sdfPath, const std::string& csvPath) {
  std::ifstream in(sdfPath, std::ios::binary);
  std::ofstream out(csvPath, std::ios::binary | std::ios::trunc);
  if (!in || !out) throw std::runtime_error("cannot write " + csvPath);
  std::string line;
  catalog::StampRec r;
  // Money values get two decimals and no padding; the issued quantity below is written without
  // decimals.
  auto real = [](platform::Real6 v) { return platform::FormatReal(v, 0, 2); };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    exchange::ReadSdfLine(line, r);
    out << CsvField(r.CatType.View()) << ',' << CsvField(r.CatNumber.View()) << ','
        << CsvField(r.CatVariety.View()) << ',' << CsvField(r.AltType.View()) << ','
        << CsvField(r.AltNumber.View()) << ',' << CsvField(r.AltVariety.View()) << ','
        << CsvField(r.IssueDate.View()) << ',' << CsvField(r.Denomination.View()) << ','
        << CsvField(r.Description.View()) << ',' << CsvField(r.Perforation.View()) << ','
        << CsvField(r.Series.View()) << ',' << platform::FormatReal(r.QtyIssued, 0, 0) << ','
        << r.NumInPBLP << ',' << real(r.MintValue) << ',' << real(r.UsedValue) << ','
        << real(r.PBLPValue) << ',' << real(r.FDCValue) << ',' << r.MintInv << ',' << r.UsedInv
        << ',' << r.PBLPInv << ',' << r.FDCInv << ','
        << (r.CatNumber.Empty() ? "" : Hex(PrimaryKeyOf(r))) << ','
        << (r.AltNumber.Empty() ? "" : Hex(AlternateKeyOf(r))) << "\n";
  }
  if (!out) throw std::runtime_error("cannot write " + csvPath);
}

// The raw-I/O limit of a workload: the input files read once and `outBytes` bytes written
// once to a new file in `dir`, with one fsync; the seconds on standard output.
int MeasureRawIo(long long outBytes, const std::string& dir,
                 const std::vector<std::string>& inputs) {
  // One buffer of 1 MiB serves for reading and writing. What is read into it is discarded, and
  // what is written does not matter.
  std::vector<char> buffer(1 << 20, 'x');
  const auto t0 = Clock::now();
  for (const std::string& path : inputs) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot read " + path);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
  }
  const std::string outPath = dir + "/raw-io.out";
  const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + outPath);
  // Writes in steps of up to 1 MiB: 2,500,000 bytes go out as 1,048,576, again 1,048,576, and
  // 402,848.
  for (long long left = outBytes; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<long long>(left, 1 << 20));
    // A partial write counts as a failure, so the measured time stands for the full number of
    // bytes.
    if (write(fd, buffer.data(), n) != static_cast<ssize_t>(n))
      throw std::runtime_error("write failed");
    left -= static_cast<long long>(n);
  }
  // Inside the timed part, so the result includes getting the data to the device and not only into
  // the page cache.
  fsync(fd);
  close(fd);
  const auto t1 = Clock::now();
  fs::remove(outPath);
  std::printf("%.6f\n", Seconds(t0, t1));
  return 0;
}

// For each size, generates the input, runs the chosen workloads on both engines, cross-checks the
// results and prints the table. The size's directory holds the shared input; each engine has a
// subdirectory for its own files.
int RunAll(const Options& o) {
  std::string root = o.dir.empty() ? fs::temp_directory_path().string() : o.dir;
  std::string tmpl = root + "/corvinal-vs-sqlite-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so the string holds the real name
  // afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a directory in " + root);
  const std::string base = tmpl;
  std::vector<Row> rows;
  bool mismatch = false;
  for (int n : o.sizes) {
    const std::string data = base + "/" + std::to_string(n);
    const std::string work[2] = {data + "/corvinal", data + "/sqlite"};
    fs::create_directories(work[0]);
    fs::create_directories(work[1]);
    bench::SyntheticCatalogPlan plan;
    plan.listings = n;
    plan.seed = o.seed;
    plan.shuffled = o.shuffled;
    // The time reported below covers the text files, the record file and the source database.
    const auto g0 = Clock::now();
    bench::SyntheticCatalog cat = bench::WriteSyntheticCatalog(data, plan);
    WriteRecordFile(cat.catalogPath, data + "/CATALOG.REC");
    {
      // The rows the SQLite record import copies, loaded once outside the timing.
      StartCorvinal(work[1], data);
      SqliteLoad(data, "source.db");
    }
    std::fprintf(stderr, "%s listings (%d with an alternate number, %d types) written in %.1f s\n",
                 Grouped(n).c_str(), cat.withAlternate, cat.primaryTypes,
                 Seconds(g0, Clock::now()));

    for (const char* workload : kChildWorkloads) {
      // The other workloads need the loaded catalog.
      if (!o.only.empty() && std::string(workload) != "load" &&
          std::find(o.only.begin(), o.only.end(), workload) == o.only.end())
        continue;
      std::vector<double> times[2][2];  // [engine][add, delete]
      long rss[2] = {0, 0};
      long checked[2] = {-1, -1};
      for (int run = 0; run < o.runs; ++run) {
        for (int k = 0; k < 2; ++k) {
          // Even runs start with Corvinal, odd runs with SQLite, so drift in the machine's state
          // does not always fall on the same engine.
          const int e = (run % 2 == 0) ? k : 1 - k;  // take turns going first
          RunOutput out = SpawnRun(e == 0 ? "corvinal" : "sqlite", workload, data, work[e]);
          // The second bound keeps the index within the two phases that the array has room for.
          for (std::size_t i = 0; i < out.seconds.size() && i < 2; ++i)
            times[e][i].push_back(out.seconds[i]);
          // Memory keeps the highest of all runs, whereas the count below is that of the last run.
          rss[e] = std::max(rss[e], out.rssKib);
          checked[e] = out.checked;
        }
      }
      std::fprintf(stderr, "  %s done\n", workload);
      // A mismatch is noted and the benchmark goes on; it decides the exit code at the end.
      // Reports and the export give 0 for both engines and are judged by their files.
      if (checked[0] != checked[1]) {
        std::fprintf(stderr, "  %s: Corvinal handled %ld listings, SQLite %ld\n", workload,
                     checked[0], checked[1]);
        mismatch = true;
      }
      const std::string w = workload;
      if (w == "records") {
        // Its catalog is its own; the next workloads use the loaded one.
        for (const char* ext : {".DAT", ".IN1", ".IN2"}) fs::remove(work[0] + "/RECORDS" + ext);
        fs::remove(work[1] + "/records.db");
      }
      const bool report = w.rfind("report-", 0) == 0;
      if (report || w == "export") {
        const std::string name = report ? "/REPORT.TXT" : "/EXPORT.SDF";
        // The files are those of the last run, each in its engine's own directory.
        if (!SameFile(work[0] + name, work[1] + name)) {
          std::fprintf(stderr, "  %s: the two files differ\n", workload);
          mismatch = true;
        }
      }
      // "churn" becomes two table rows. Both show the same memory, since one process did the
      // additions and the deletions.
      const int parts = w == "churn" ? 2 : 1;
      for (int i = 0; i < parts; ++i) {
        Row row;
        row.workload = w == "churn" ? (i == 0 ? "add" : "delete") : w;
        // Turns the letter at position 7 into a capital: "report-d" is shown as "report D".
        if (report) row.workload = std::string("report ") + static_cast<char>(w[7] - 'a' + 'A');
        row.listings = n;
        row.corvinal = Median(times[0][i]);
        row.sqlite = Median(times[1][i]);
        row.corvinalRssMib = static_cast<double>(rss[0]) / 1024.0;
        row.sqliteRssMib = static_cast<double>(rss[1]) / 1024.0;
        rows.push_back(row);
      }
    }
    PrintTable(rows, o);
    std::error_code ec;
    // Each size is cleared away before the next one is generated, which limits the disk space in
    // use. The error code keeps a failed removal from ending the benchmark.
    fs::remove_all(data, ec);
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  if (mismatch) {
    std::fprintf(stderr, "the two engines did not produce the same results\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The form SpawnRun uses. It stands outside the try block because RunChild reports its own
  // errors together with the engine and the workload.
  if (argc == 6 && std::string(argv[1]) == "--engine")
    return RunChild(argv[2], argv[3], argv[4], argv[5]);
  try {
    // A special mode with too few arguments matches none of these tests and reaches ParseOptions,
    // which rejects the unknown option with the usage text.
    if (argc >= 4 && std::string(argv[1]) == "--raw-io") {
      // bench_vs_sqlite --raw-io OUT_BYTES DIR [INPUT...]
      return MeasureRawIo(std::stoll(argv[2]), argv[3],
                          std::vector<std::string>(argv + 4, argv + argc));
    }
    if (argc == 4 && std::string(argv[1]) == "--records") {
      WriteRecordFile(argv[2], argv[3]);  // bench_vs_sqlite --records SDF REC
      return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--csv") {
      WriteCsvFile(argv[2], argv[3]);  // bench_vs_sqlite --csv SDF CSV
      return 0;
    }
    if (argc >= 4 && std::string(argv[1]) == "--generate") {
      // Only the data: bench_vs_sqlite --generate N DIR [SEED]
      bench::SyntheticCatalogPlan plan;
      plan.listings = std::stoi(argv[2]);
      // Without a seed argument the plan's default stays in force.
      if (argc >= 5) plan.seed = static_cast<std::uint32_t>(std::stoul(argv[4]));
      bench::WriteSyntheticCatalog(argv[3], plan);
      return 0;
    }
    return RunAll(ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_vs_sqlite: %s\n", e.what());
    return 1;
  }
}
