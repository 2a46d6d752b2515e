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

// Several keys, an order of the view, and the scope of a link, over the same masters and details: each
// master record shows exactly the listed details, in the listed order.
TEST(Table, ADetailShowsTheRecordsOfAllItsKeysInTheOrderOfItsIndexAndOfItsScope) {
  struct TDetalhe {
    std::size_t Mestre;
    const char* Item;
  };
  const std::vector<std::pair<const char*, const char*>> tresMestres{{"1", "A"}, {"1", "B"}, {"2", "A"}};
  const std::vector<std::pair<const char*, const char*>> mestresIguais{{"1", "A"}, {"1", "A"}};
  const std::vector<TDetalhe> detalhes{{0, "3"}, {1, "10"}, {2, "2"}, {0, "10"}, {0, "1"}};
  using V = std::vector<std::string>;
  const struct {
    const char* Caso;
    TDetailScope Escopo;
    const char *CamposMestre, *Chaves, *Indice;
    std::vector<std::pair<const char*, const char*>> Mestres;
    std::vector<V> Mostrados;  // per master record, the x of each detail shown
  } casos[] = {
      {"two keys", TDetailScope::KeyValues, "nNF;serie", "nNF;serie", "", tresMestres,
       {{"0-3", "0-10", "0-1"}, {"1-10"}, {"2-2"}}},
      {"the first key alone", TDetailScope::KeyValues, "nNF", "nNF", "", tresMestres,
       {{"0-3", "1-10", "0-10", "0-1"}, {"0-3", "1-10", "0-10", "0-1"}, {"2-2"}}},
      {"ordered by the item as text", TDetailScope::KeyValues, "nNF;serie", "nNF;serie", "Item", tresMestres,
       {{"0-1", "0-10", "0-3"}, {"1-10"}, {"2-2"}}},
      {"ordered by two fields", TDetailScope::KeyValues, "nNF", "nNF", "serie;Item", tresMestres,
       {{"0-1", "0-10", "0-3", "1-10"}, {"0-1", "0-10", "0-3", "1-10"}, {"2-2"}}},
      {"same values, by values", TDetailScope::KeyValues, "nNF;serie", "nNF;serie", "Item", mestresIguais,
       {{"0-1", "1-10", "0-10", "0-3"}, {"0-1", "1-10", "0-10", "0-3"}}},  // equal items in append order
      {"same values, by master record", TDetailScope::MasterRecord, "nNF;serie", "nNF;serie", "Item",
       mestresIguais, {{"0-1", "0-10", "0-3"}, {"1-10"}}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Caso);
    auto h = NovaTabela("H", {"nNF", "serie"});
    auto i = NovaTabela("I", {"nNF", "serie", "Item", "x"});
    i->SetMaster(h.get(), caso.CamposMestre, caso.Chaves, caso.Escopo);
    i->SetIndexFieldNames(caso.Indice);
    for (const auto& [nNF, serie] : caso.Mestres) {
      h->Append();
      h->FieldByName("nNF").SetAsString(nNF);
      h->FieldByName("serie").SetAsString(serie);
      h->Post();
    }
    auto irPara = [&](std::size_t aMestre) {
      h->First();
      for (std::size_t n = 0; n < aMestre; ++n) h->Next();
    };
    for (const TDetalhe& d : detalhes) {
      if (d.Mestre >= caso.Mestres.size()) continue;
      irPara(d.Mestre);
      i->Append();
      if (caso.Escopo == TDetailScope::KeyValues && caso.Mestres.size() == 3)  // a key field not linked
        i->FieldByName("serie").SetAsString(caso.Mestres[d.Mestre].second);
      i->FieldByName("Item").SetAsString(d.Item);
      i->FieldByName("x").SetAsString(std::to_string(d.Mestre) + "-" + d.Item);
      i->Post();
    }
    for (std::size_t m = 0; m < caso.Mostrados.size(); ++m) {
      irPara(m);
      EXPECT_EQ(Valores(*i, "x"), caso.Mostrados[m]) << "master " << m;
      EXPECT_EQ(i->RecordCount(), static_cast<int>(caso.Mostrados[m].size()));
    }
    EXPECT_EQ(i->MasterFields(), caso.CamposMestre);
    EXPECT_EQ(i->IndexFieldNames(), caso.Indice);
  }
}

// The order and the master-record rule hold as records change: an edited index field moves its record,
// a detail appended under a pending master belongs to that master once posted, and one appended under
// a master record given up belongs to no later one.
TEST(Table, AnOrderedViewAndTheMasterRecordRuleAreKeptAsRecordsChange) {
  auto h = NovaTabela("H", {"nNF"});
  auto i = NovaTabela("I", {"nNF", "Item", "x"});
  i->SetMaster(h.get(), "nNF", "nNF", TDetailScope::MasterRecord);
  i->SetIndexFieldNames("Item");
  h->Append();
  h->FieldByName("nNF").SetAsString("1");
  for (const char* item : {"2", "1", "3"}) {
    i->Append();
    i->FieldByName("Item").SetAsString(item);
    i->FieldByName("x").SetAsString(std::string("a") + item);
    i->Post();
  }
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a1", "a2", "a3"}));  // while the master is pending
  h->Post();
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a1", "a2", "a3"}));
  i->First();
  i->Edit();
  i->FieldByName("Item").SetAsString("4");
  i->Post();
  EXPECT_EQ(i->FieldByName("x").AsString(), "a1") << "the cursor stays on the posted record";
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a2", "a3", "a1"}));
  // A master record given up: its detail, posted before, stays with it and not with the next one.
  h->Append();
  h->FieldByName("nNF").SetAsString("1");
  i->Append();
  i->FieldByName("x").SetAsString("perdido");
  i->Post();
  h->Cancel();
  h->Append();
  h->FieldByName("nNF").SetAsString("1");
  EXPECT_EQ(i->RecordCount(), 0);
  h->Post();
  h->First();
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a2", "a3", "a1"}));
  EXPECT_EQ(i->TotalRecordCount(), 4);
  // Without a link the order still holds, over every record.
  i->SetMaster(nullptr, "", "");
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"perdido", "a2", "a3", "a1"}));
  i->SetIndexFieldNames("");
  EXPECT_EQ(Valores(*i, "x"), (std::vector<std::string>{"a2", "a1", "a3", "perdido"}));
  EXPECT_THROW(i->SetIndexFieldNames("Item;NaoExiste"), EDatabaseError);
  EXPECT_THROW(i->SetMaster(h.get(), "nNF", "nNF;Item"), EDatabaseError);
}


// A table is filled, emptied and filled again, as the tables of a batch are for each NF-e: each filling
// shows its own records only, a stored record keeps null apart from empty text in any field, and a
// record edited over and over keeps its last values and its neighbours theirs.
TEST(Table, RecordsFilledEmptiedAndFilledAgainShowOnlyWhatEachFillingStored) {
  auto h = NovaTabela("H", {"handle"});
  auto i = NovaTabela("I", {"handle_H", "a", "b", "c"});
  i->SetMaster(h.get(), "handle", "handle_H");
  const auto preencher = [&](int aPrimeiro, int aMestres) {
    for (int m = aPrimeiro; m < aPrimeiro + aMestres; ++m) {
      h->Append();
      h->FieldByName("handle").SetAsString(std::to_string(m));
      for (int d = 0; d < 2; ++d) {
        i->Append();
        if (d == 0) i->FieldByName("a").SetAsString("");
        i->FieldByName("c").SetAsString(std::to_string(m) + "-" + std::to_string(d));
      }
      h->Post();
    }
  };
  for (const auto& [primeiro, mestres] : {std::pair{1, 100}, {1000, 40}, {5, 3}}) {
    h->EmptyDataSet();
    i->EmptyDataSet();
    preencher(primeiro, mestres);
    EXPECT_EQ(i->TotalRecordCount(), 2 * mestres);
    int vistos = 0;
    for (h->First(); !h->Eof(); h->Next()) {
      const std::string m = h->FieldByName("handle").AsString();
      ASSERT_EQ(Valores(*i, "c"), (std::vector<std::string>{m + "-0", m + "-1"}));
      i->First();
      EXPECT_TRUE(!i->FieldByName("a").IsNull() && i->FieldByName("a").IsEmpty());
      EXPECT_TRUE(i->FieldByName("b").IsNull());
      i->Next();
      EXPECT_TRUE(i->FieldByName("a").IsNull());
      ++vistos;
    }
    EXPECT_EQ(vistos, mestres);
  }
  EXPECT_EQ(h->FieldByName("handle").AsString(), "7");  // the walk stays on the last master
  for (int n = 0; n < 2000; ++n) {
    i->First();
    i->Edit();
    i->FieldByName("b").SetAsString(std::string(n % 7, 'x'));
    if (n % 3 == 0) i->FieldByName("a").Clear();
    i->Post();
  }
  EXPECT_EQ(Valores(*i, "c"), (std::vector<std::string>{"7-0", "7-1"}));
  i->First();
  EXPECT_EQ(i->FieldByName("b").AsString(), std::string(1999 % 7, 'x'));
  EXPECT_TRUE(i->FieldByName("a").IsNull());
  i->Next();
  EXPECT_TRUE(i->FieldByName("b").IsNull());
  h->First();
  EXPECT_EQ(Valores(*i, "c"), (std::vector<std::string>{"5-0", "5-1"}));
}

}  // namespace
