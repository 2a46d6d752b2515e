// The in-memory table: states, hooks, post-or-discard on navigation and cascading master-detail links.
#include <gtest/gtest.h>

#include "datasets/table/krvTable.h"

using namespace krv::table;

namespace {

std::unique_ptr<TTable> NovaTabela(const char* aNome, std::initializer_list<const char*> aCampos) {
  auto t = std::make_unique<TTable>();
  t->SetName(aNome);
  for (const char* nome : aCampos) {
    auto f = std::make_unique<TField>();
    f->SetFieldName(nome);
    f->SetSize(10);
    t->AddField(std::move(f));
  }
  t->Open();
  return t;
}

std::vector<std::string> Valores(TTable& t, const char* aCampo) {
  std::vector<std::string> v;
  for (t.First(); !t.Eof(); t.Next()) v.push_back(t.FieldByName(aCampo).AsString());
  return v;
}

TEST(Table, StatesCutAndNullAreThoseOfAClientDataSet) {
  auto t = NovaTabela("A", {"id", "x"});
  EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
  EXPECT_THROW(t->FieldByName("x").SetAsString("v"), EDatabaseError);  // not in edit or insert
  t->Append();
  EXPECT_EQ(t->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(t->FieldByName("X").IsNull());  // lookup ignores case; new records hold nulls
  EXPECT_TRUE(t->FieldByName("x").IsEmpty());
  t->FieldByName("x").SetAsString("");
  EXPECT_FALSE(t->FieldByName("x").IsNull());
  EXPECT_TRUE(t->FieldByName("x").IsEmpty());
  t->FieldByName("x").SetAsString("abcdefghijklmn");
  EXPECT_FALSE(t->FieldByName("x").IsEmpty());
  EXPECT_EQ(t->FieldByName("x").AsString(), "abcdefghij");  // cut to 10 characters
  t->Post();
  EXPECT_EQ(t->RecordCount(), 1);
  t->Edit();
  t->FieldByName("x").SetAsString("çãoéíóúâêô!");  // characters, not bytes
  t->Post();
  EXPECT_EQ(t->FieldByName("x").AsString(), "çãoéíóúâêô");
  t->Append();
  t->Cancel();
  EXPECT_EQ(t->RecordCount(), 1);
  EXPECT_EQ(t->FieldByName("x").AsString(), "çãoéíóúâêô");
}

TEST(Table, NavigationPostsAModifiedRecordAndDiscardsAnUntouchedOne) {
  auto t = NovaTabela("A", {"x"});
  int posts = 0;
  t->BeforePost = [&](TTable&) { ++posts; };
  t->Append();
  t->FieldByName("x").SetAsString("1");
  t->Append();  // the modified record is posted first
  t->First();   // the untouched one is discarded
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(Valores(*t, "x"), std::vector<std::string>{"1"});
  // Next past the last record sets Eof and stays on the last record.
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->FieldByName("x").AsString(), "1");
}

TEST(Table, AFailingBeforePostLeavesTheRecordPendingUntilCorrected) {
  auto t = NovaTabela("A", {"x"});
  t->BeforePost = [](TTable& tb) {
    if (tb.FieldByName("x").AsString().empty()) throw std::runtime_error("vazio");
  };
  t->Append();
  t->FieldByName("x").SetAsString("");
  EXPECT_THROW(t->Post(), std::runtime_error);
  EXPECT_EQ(t->State(), TDataSetState::dsInsert);
  t->FieldByName("x").SetAsString("ok");
  t->Post();
  EXPECT_EQ(t->RecordCount(), 1);
}

TEST(Table, DetailsFollowTheirMasterDownToGrandchildren) {
  auto h = NovaTabela("H", {"handle"});
  auto di = NovaTabela("DI", {"handle", "handle_H", "nDI"});
  auto adi = NovaTabela("ADI", {"handle", "handle_DI", "nAdicao"});
  di->SetMaster(h.get(), "handle", "handle_H");
  adi->SetMaster(di.get(), "handle", "handle_DI");
  int next = 0;
  auto numerar = [&](TTable& t) { t.FieldByName("handle").SetAsString(std::to_string(++next)); };
  h->AfterInsert = di->AfterInsert = adi->AfterInsert = numerar;

  for (const char* item : {"1", "2"}) {
    h->Append();  // a detail appended while its master is pending takes the pending key
    for (const char* d : {"a", "b"}) {
      di->Append();
      di->FieldByName("nDI").SetAsString(std::string(item) + d);
      adi->Append();
      adi->FieldByName("nAdicao").SetAsString(std::string(item) + d + "1");
      adi->Post();
    }
    di->Post();
    h->Post();
  }
  h->First();
  EXPECT_EQ(Valores(*di, "nDI"), (std::vector<std::string>{"1a", "1b"}));
  di->First();
  EXPECT_EQ(Valores(*adi, "nAdicao"), std::vector<std::string>{"1a1"});
  h->Next();
  EXPECT_EQ(Valores(*di, "nDI"), (std::vector<std::string>{"2a", "2b"}));
  di->First();
  di->Next();
  EXPECT_EQ(Valores(*adi, "nAdicao"), std::vector<std::string>{"2b1"});
  // Without the link every record shows.
  di->SetMaster(nullptr, "", "");
  EXPECT_EQ(di->RecordCount(), 4);
}

TEST(Table, AMasterMovePostsThePendingDetailAndAnEmptiedMasterShowsNoDetail) {
  auto h = NovaTabela("H", {"handle"});
  auto i = NovaTabela("I", {"handle_H", "x"});
  i->SetMaster(h.get(), "handle", "handle_H");
  h->Append();
  h->FieldByName("handle").SetAsString("1");
  i->Append();
  i->FieldByName("x").SetAsString("p");
  h->Post();  // the master's post moves it and brings the detail to browse mode
  EXPECT_EQ(i->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(i->RecordCount(), 1);
  h->EmptyDataSet();
  EXPECT_EQ(i->RecordCount(), 0);
  EXPECT_EQ(i->TotalRecordCount(), 1);
}

TEST(Table, AMasterRecordGivenUpTakesItsDetailsPendingRecordsWithItUnchecked) {
  auto h = NovaTabela("H", {"handle"});
  auto i = NovaTabela("I", {"handle", "handle_H", "x"});
  auto n = NovaTabela("N", {"handle_I", "cst"});
  i->SetMaster(h.get(), "handle", "handle_H");
  n->SetMaster(i.get(), "handle", "handle_I");
  int checks = 0;
  // A required-field check that the pending details would fail.
  i->BeforePost = n->BeforePost = [&](TTable& t) {
    ++checks;
    throw EDatabaseError("campo obrigatório em " + t.Name());
  };
  h->Append();
  h->FieldByName("handle").SetAsString("1");
  i->Append();
  i->FieldByName("handle").SetAsString("7");
  n->Append();
  n->FieldByName("cst").SetAsString("00");
  EXPECT_NO_THROW(h->Cancel());
  EXPECT_EQ(checks, 0);
  for (TTable* t : {h.get(), i.get(), n.get()}) {
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse) << t->Name();
    EXPECT_EQ(t->TotalRecordCount(), 0) << t->Name();
  }
}

TEST(Table, ADetailShowsItsRecordsInRecordOrderAndOneWhoseKeyIsEditedMovesToItsNewMaster) {
  auto h = NovaTabela("H", {"handle"});
  auto i = NovaTabela("I", {"handle_H", "x"});
  i->SetMaster(h.get(), "handle", "handle_H");
  for (const char* handle : {"1", "2"}) {
    h->Append();
    h->FieldByName("handle").SetAsString(handle);
    h->Post();
  }
  // Records of the two masters interleaved, as a batch's items and their details arrive.
  for (const auto& [mestre, x] : {std::pair{0, "a"}, {1, "b"}, {0, "c"}, {1, "d"}, {0, "e"}}) {
    h->First();
    if (mestre == 1) h->Next();
    i->Append();
    i->FieldByName("x").SetAsString(x);
    i->Post();
  }
  h->First();
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a", "c", "e"}));
  h->Next();
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"b", "d"}));
  i->First();  // "b" goes to the first master, between "a" and "c"
  i->Edit();
  i->FieldByName("handle_H").SetAsString("1");
  i->Post();
  EXPECT_EQ(Valores(*i, "x"), std::vector<std::string>{"d"});
  h->First();
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a", "b", "c", "e"}));
  // An edit that keeps the key leaves the record where it stands, its cursor on it.
  i->First();
  i->Next();
  i->Edit();
  i->FieldByName("x").SetAsString("B");
  i->Post();
  EXPECT_EQ(i->FieldByName("x").AsString(), "B");
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a", "B", "c", "e"}));
  // A master whose key changes shows the records of its new key; the link set again reads them all anew.
  h->Edit();
  h->FieldByName("handle").SetAsString("2");
  EXPECT_EQ(Valores(*i, "x"), std::vector<std::string>{"d"});
  h->Cancel();
  i->SetMaster(nullptr, "", "");
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a", "B", "c", "d", "e"}));
  i->SetMaster(h.get(), "handle", "handle_H");
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a", "B", "c", "e"}));
}

}  // namespace
