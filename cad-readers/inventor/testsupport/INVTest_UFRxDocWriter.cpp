/*
 * Builds one entry front to back in a single byte buffer, with no going back to patch a count or
 * offset, so the order of the calls is the layout itself. Run writes the head and the
 * version-dependent middle, then hands each view to ViewEntry and, if needed, the trailing table
 * to ReferenceTable. Those two call the smaller helpers for items, records and lists. Each helper
 * looks up the sub-versions it depends on through SV, so the same Doc gives different bytes under
 * different tables. A changed width or threshold here shifts everything behind it for a reader
 * that expects the old layout.
 */
#include "INVTest_UFRxDocWriter.h"

#include "INVTest_SegmentWriter.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

namespace {

using Bytes = INVTest_UFRxDocWriter::Bytes;
using W = INVTest_SegmentWriter;

// Good for one Run, since myOut keeps growing. It holds the Doc by reference, so the Doc must
// outlive it; Write meets both by using a temporary.
class EntryWriter {
public:
  explicit EntryWriter(const INVTest_UFRxDocWriter::Doc& doc) : myDoc(doc) {}

  Bytes Run() {
    W::U16(myOut, myDoc.version);
    W::U16(myOut, static_cast<std::uint16_t>(myDoc.subVersions.size()));
    for (std::uint16_t v : myDoc.subVersions) W::U16(myOut, v);
    // The highest index passed to SV is 22, so a table of 23 or more keeps at() from throwing. A
    // shorter one ends the entry right after the table.
    if (myDoc.subVersions.size() < 23) return myOut;
    Fill(32);
    Wide("Template: the standard part template of the authoring machine");
    Fill(68);
    Wide(myDoc.savedPath);
    // 4. and 5.
    Fill(2);
    W::U32(myOut, 2);
    for (int c = 0; c < 2; ++c) {
      Fill(4);
      Wide("entry");
      Fill(2);
      if (SV(1) >= 23) {
        Fill(2);
        Wide("more");
      }
    }
    W::U32(myOut, 1);
    Wide("key");
    Wide("value");
    // 6. to 8.
    if (SV(1) >= 17) {
      Fill(4);
      if (SV(1) >= 19) Wide("six");
      if (SV(1) >= 28) Fill(4);
    }
    Fill(4);
    // Needs both conditions: the 2015 table (20) gets these two bytes at version 12, the 2024
    // table (29) does not.
    if (myDoc.version >= 12 && SV(1) <= 26) Fill(2);
    Fill(8);
    // Sub-version 14 picks the width: 0 gives nothing, 1 gives 4 bytes, 2 gives 8, and 3 or more
    // gives 40.
    Fill(SV(14) == 0 ? 0 : SV(14) == 1 ? 4 : SV(14) == 2 ? 8 : 40);
    bool tableWritten = false;
    if (myDoc.version >= 12) {
      W::U32(myOut, static_cast<std::uint32_t>(myDoc.views.size()));
      // The |= evaluates ViewEntry for each view; a short-circuiting || would stop writing views
      // after the first one with references.
      for (const auto& view : myDoc.views) tableWritten |= ViewEntry(view);
    }
    // A view table that has nodes but no references does not count as written. Sub-version 1 is 20
    // and 21 in the 2015 and 2020 tables, so they can get the trailing table; with 29 the 2024
    // table never does, and its nodes have to come in through a view.
    if (SV(1) <= 23 && !tableWritten) ReferenceTable(myDoc.trailing, myDoc.nodeCount);
    return myOut;
  }

private:
  std::uint16_t SV(std::size_t i) const { return myDoc.subVersions.at(i); }
  // The filler is not zero, so four filler bytes taken for a count read as 0x5C5C5C5C rather than
  // as an empty list.
  void Fill(std::size_t n) { myOut.insert(myOut.end(), n, 0x5C); }
  void Wide(const std::string& text) {
    // The count is in UTF-16 code units, not bytes: "key" is written as 3 followed by three 16-bit
    // units.
    const std::u16string units(Base_UTF16String(text).View());
    W::U32(myOut, static_cast<std::uint32_t>(units.size()));
    for (char16_t unit : units) W::U16(myOut, unit);
  }
  void Narrow(const std::string& text) {
    W::U32(myOut, static_cast<std::uint32_t>(text.size()));
    myOut.insert(myOut.end(), text.begin(), text.end());
  }
  void Blob() {
    W::U32(myOut, 3);
    // Three bytes covered by the length just written, then four that lie outside it.
    Fill(3 + 4);
  }

  // Returns whether the entry carried a reference table with references.
  bool ViewEntry(const INVTest_UFRxDocWriter::View& view) {
    const std::uint16_t sv5 = SV(5);
    W::U8(myOut, view.k);
    Wide("view");
    Fill(4);
    if (sv5 >= 4) Wide("view text");
    if (view.k == 1) Fill(4);
    if (view.k == 2 || view.k == 3 || sv5 >= 5) {
      W::U32(myOut, 3);
      // The values 0, 1 and 2 take PropertyItem through its separate branches for b.
      for (std::uint8_t b : {0, 1, 2}) PropertyItem(b);
      if (sv5 >= 6) {
        // Sub-version 6 gives 3 bytes, 7 and 8 give 7, and 9 or more gives 11, or 15 from 10 on
        // when k is 4.
        Fill(sv5 == 6 ? 3 : sv5 <= 8 ? 7 : (sv5 >= 10 && view.k == 4) ? 15 : 11);
      } else if (sv5 >= 3) {
        Fill(1);
      }
    } else if (sv5 >= 3) {
      Fill(1);
    }
    // With sub-version 5 at 3, as in the 2015 and 2020 tables, k = 0 or 8 carries a table and k =
    // 1 does not. At 11, as in the 2024 table, each view carries one, behind 66 bytes of filler.
    if ((view.k & 7) == 0 || sv5 >= 6) {
      if (sv5 >= 11) Fill(66);
      ReferenceTable(view.table);
      W::U32(myOut, 2);
      ReferenceView(0);
      ReferenceView(1);
      return !view.table.references.empty();
    }
    return false;
  }

  void PropertyItem(std::uint8_t b) {
    const std::uint16_t sv18 = SV(18);
    // Both 0 and 0xFFFF in sub-version 18 mean that sub-version 5 decides instead.
    const std::uint16_t j = (sv18 == 0 || sv18 == 0xFFFF) ? SV(5) : sv18;
    Wide("item");
    if (j <= 1) {
      Fill(4);
      Wide("item text");
      Fill(1);
      return;
    }
    W::U8(myOut, b);
    if (b == 1 && j >= 4) {
      W::U32(myOut, 1);
      Wide("flagged");
      Fill(j == 4 ? 1 : 2);
      return;
    }
    if (b != 1) {
      Fill(4);
      Wide("item text");
      if (j >= 5) Fill(2);
    }
    // At j = 2 only b = 0 gets this byte; at 3 and 4 each item that comes this far gets it.
    if (j >= 2 && j <= 4 && (b == 0 || j != 2)) Fill(1);
  }

  void ReferenceView(std::uint8_t g) {
    Narrow("view bytes");
    Wide("reference view");
    const std::uint16_t w = SV(6);
    if (w <= 1) {
      Narrow("bytes");
      if (w == 1) Fill(4);
      Fill(1);
    } else {
      Fill(w <= 3 ? 17 : w <= 6 ? 18 : 22);
    }
    PropertyList();
    W::U32(myOut, 1);
    Wide("row");
    const std::uint16_t x = SV(7);
    if (x == 0) {
      Narrow("b");
      TextLists(2, {"dropped"});
    } else if (x == 1) {
      Narrow("b");
      Narrow("c");
      TextLists(2, {"dropped"});
    } else {
      Wide("w");
      Fill(16);
      Narrow("b");
      // Up to 3 the lists follow directly; from 4 on they come in two counted groups, each led by
      // four bytes.
      if (x <= 3) {
        TextLists(2, {"dropped"});
        if (x == 3) Fill(1);
      } else {
        W::U32(myOut, 2);
        for (int n = 0; n < 2; ++n) {
          Fill(4);
          TextLists(2, {"dropped"});
        }
        Fill(1);
      }
    }
    W::U8(myOut, g);
    // Below w = 4 only the view with g = 1 has these lists; from 4 on both have them.
    if (g != 0 || w >= 4) {
      if (w < 6) {
        TextLists(2, {});
      } else {
        W::U32(myOut, 1);
        Fill(4);
        TextLists(2, {});
      }
    }
    if (w >= 5) Fill(1);
  }

  void ReferenceTable(const INVTest_UFRxDocWriter::Table& table, std::optional<std::uint32_t> nodeCount = {}) {
    const std::uint16_t k = SV(12);
    // nodeCount replaces the written number only. The loop below still writes table.nodes, so the
    // two can disagree on purpose. ViewEntry never passes it.
    W::U32(myOut, nodeCount ? *nodeCount : static_cast<std::uint32_t>(table.nodes.size()));
    if (k >= 4) {
      Wide("a");
      Wide("b");
    }
    for (const auto& node : table.nodes) {
      Wide(node.path);
      Fill(4);
      Wide("node");
      Fill(2);
      Wide("node text");
      Blob();
      // The shortest node form ends here. The id is written from k = 6 and the flags from k = 5,
      // so smaller values drop what the Node holds.
      if (k == 0) {
        Fill(4);
        continue;
      }
      Fill(16);
      if (k >= 6) {
        Fill(16);
        W::U32(myOut, node.id);
      }
      Fill(4);
      if (k >= 3) Fill(4);
      if (k >= 5) {
        W::U32(myOut, node.flags);
        if (node.flags & 0x20) {
          Wide("flag text");
          Fill(4);
        }
      }
    }
    if (k >= 7) Fill(1);
    const std::uint16_t p = SV(15);
    if (p == 0) Fill(4);
    W::U32(myOut, 1);
    Fill(p <= 1 ? 8 : p <= 4 ? 16 : p <= 6 ? 20 : 24);
    Wide("p");
    Fill(4);
    Wide("q");
    Fill(2);
    Wide("r");
    Blob();
    if (p >= 6) Fill(1);
    // 5. The references.
    const std::uint16_t t = SV(3);
    W::U32(myOut, static_cast<std::uint32_t>(table.references.size()));
    for (const auto& reference : table.references) {
      // From 12 on, a kind other than 0 or 1 is written as its number alone. Below 12 the kind is
      // not written and each reference has a record.
      if (t >= 12) {
        W::U32(myOut, reference.kind);
        if (reference.kind == 0) {
          ReferenceRecord(reference);
        } else if (reference.kind == 1) {
          ReferenceRecord(reference);
          Wide("kind one");
          Fill(16);
        }
      } else {
        ReferenceRecord(reference);
      }
    }
    // 6. and 7.
    W::U32(myOut, 1);
    Wide("six");
    const std::uint16_t q = SV(4);
    if (q < 3) {
      TextLists(2, {"x"});
    } else {
      W::U32(myOut, 1);
      Fill(4);
      TextLists(2, {"x"});
    }
    if (q >= 1) {
      W::U32(myOut, 2);
      Wide("k1");
      Wide("k2");
      if (q >= 2) Fill(1);
    }
    PropertyList();
    // 8. to 11.
    const std::uint16_t r = SV(2);
    // Sub-version 2 decides where the table ends: up to 3 here, at 4 one byte later, at 5 to 9
    // before the string pairs, at 10 and 11 after the pair of 4-byte fields, and from 12 on at the
    // very end.
    if (r <= 3) return;
    Fill(1);
    if (r == 4) return;
    Fill(1);
    W::U32(myOut, 1);
    Fill(16);
    W::U32(myOut, 1);
    Fill(16);
    Wide("eight");
    if (r >= 8) {
      Fill(7);
      Wide("eight b");
    } else {
      Fill(5);
    }
    if (r >= 9 && r <= 13) {
      W::U32(myOut, 1);
      Fill(4);
      PropertyList();
    }
    if (r < 10) return;
    W::U32(myOut, 1);
    Wide("");
    Wide("");
    // Takes effect only when sub-version 2 is 10 or more. The count is the last thing in the entry
    // when this is the trailing table, which Run writes last.
    if (myDoc.cutTail) {
      W::U32(myOut, 1536);
      return;
    }
    W::U32(myOut, 2);
    Fill(8);
    if (SV(20) != 0) Fill(1);
    if (r < 12) return;
    W::U32(myOut, 2);
    for (std::uint8_t flag : {0, 1}) {
      Fill(5);
      W::U8(myOut, flag);
      if (flag) {
        Wide("e1");
        Wide("e2");
        Wide("e3");
        Fill(10);
      }
      if (SV(22) != 0) Fill(1);
    }
    Fill(4);
    if (r >= 13) Fill(1);
  }

  void ReferenceRecord(const INVTest_UFRxDocWriter::Reference& reference) {
    const std::uint16_t t = SV(3);
    W::U32(myOut, reference.nodeId);
    W::U32(myOut, reference.placementId);
    Fill(4);
    W::U32(myOut, reference.number);
    Wide(reference.name);
    Wide("description");
    // hasTexts is stored as bit 0x2 of the second word from 27 on and as a byte of its own from 23
    // to 26. Below 23 it has no place in the record, which is why the test further down ignores it
    // there.
    if (t >= 27) {
      W::U32(myOut, 0x5C5C5C5Cu);
      W::U32(myOut, reference.hasTexts ? 0x2u : 0x0u);
    } else if (t >= 23) {
      Fill(3);
      W::U8(myOut, reference.hasTexts ? 1 : 0);
      Fill(t == 23 ? 0 : t <= 25 ? 1 : 2);
    } else {
      Fill(t <= 19 ? 1 : t == 20 ? 2 : 3);
    }
    const bool hasTexts = t >= 23 && reference.hasTexts;
    // For t below 23 only a nonzero nodeId brings the text lists in.
    if (reference.nodeId != 0 || hasTexts) {
      if (t < 22) {
        TextLists(2, reference.texts);
      } else {
        W::U32(myOut, 1);
        Fill(4);
        TextLists(2, reference.texts);
      }
    }
    const auto item = [&] {
      if (t <= 13) {
        Narrow("item");
      } else {
        Wide("item");
        Fill(16);
      }
      Narrow("item bytes");
    };
    W::U32(myOut, 2);
    item();
    item();
    W::U32(myOut, 1);
    item();
    if (t >= 28) {
      Fill(10);
      Wide("tail");
      Fill(1);
    } else if (t >= 13) {
      Fill(t <= 15 ? 4 : t == 16 ? 5 : t <= 18 ? 6 : t <= 24 ? 7 : 11);
    }
  }

  void PropertyList() {
    if (SV(8) != 0) Fill(4);
    const std::uint16_t s = SV(9);
    if (s < 2) {
      W::U32(myOut, 1);
      Value(4, "dropped", true);
      return;
    }
    // Covers each payload form in Value; type 0 has no payload and is its type byte alone.
    const std::uint8_t types[] = {4, 15, 25, 18, 17, 19, 42, 0};
    W::U32(myOut, sizeof types);
    for (std::uint8_t type : types) Value(type, "dropped", true);
  }

  // That many text lists; the first holds one item whose plain values carry
  // the texts (wide strings) between values of other types, the others are
  // empty.
  void TextLists(int lists, const std::vector<std::string>& texts) {
    for (int list = 0; list < lists; ++list) {
      if (SV(10) != 0) Fill(4);
      if (list != 0) {
        W::U32(myOut, 0);
        continue;
      }
      W::U32(myOut, 1);
      Fill(1);
      if (SV(11) <= 1) {
        Wide("dropped");
      } else {
        Fill(1);
      }
      const bool typed = SV(9) >= 2;
      // The count has to include the typed values around the texts: one text gives 4 when typed
      // and 1 otherwise.
      W::U32(myOut, static_cast<std::uint32_t>(texts.size() + (typed ? 3 : 0)));
      if (typed) {
        Value(25, "", false);
        Value(19, "", false);
      }
      for (const auto& text : texts) Value(4, text, false);
      if (typed) Value(17, "", false);
      Fill(4);
    }
  }

  void Value(std::uint8_t type, const std::string& text, bool forced) {
    const std::uint16_t s = SV(9);
    // Sub-versions 0 and 1 have no type byte, so type is ignored and the text is written in its
    // narrow form.
    if (s == 0) {
      Fill(1);
      Narrow(text);
      return;
    }
    if (s == 1) {
      Narrow(text);
      return;
    }
    W::U8(myOut, type);
    switch (type) {
      case 4: case 5: case 30: Wide(text); break;
      case 15: Fill(1); break;
      case 25: Fill(4); break;
      case 18: Fill(16); break;
      case 17: case 19: case 42:
        // forced tells property lists from text lists. At sub-version 5, type 17 takes 32 bytes in
        // the former and 16 in the latter; at 2, type 19 in a text list has no payload at all.
        if (forced) {
          Fill((s >= 5 || type == 42) ? 32 : 16);
        } else if (!(type == 19 && s <= 2)) {
          Fill(16);
        }
        break;
      default: break;
    }
  }

  const INVTest_UFRxDocWriter::Doc& myDoc;
  Bytes myOut;
};

}  // namespace

std::vector<std::uint16_t> INVTest_UFRxDocWriter::SubVersions2015() {
  return {31, 20, 13, 20, 2, 3, 5, 3, 1, 5, 1, 2, 7, 2, 3, 6, 0, 2, 3, 0, 1, 0, 1, 0};
}
// Differs from the 2015 table at indexes 1, 3 and 15. Here that widens two fillers: 2 to 3 bytes
// in each reference record (20 to 21) and 20 to 24 bytes in the table's "p" block (6 to 7).
std::vector<std::uint16_t> INVTest_UFRxDocWriter::SubVersions2020() {
  return {31, 21, 13, 21, 2, 3, 5, 3, 1, 5, 1, 2, 7, 2, 3, 7, 0, 2, 3, 0, 1, 0, 1, 0};
}
std::vector<std::uint16_t> INVTest_UFRxDocWriter::SubVersions2024() {
  return {31, 29, 16, 28, 3, 11, 7, 4, 1, 5, 1, 2, 7, 2, 3, 7, 0, 5, 5, 0, 1, 0, 1, 0, 3, 2, 2};
}

Bytes INVTest_UFRxDocWriter::Write(const Doc& doc) { return EntryWriter(doc).Run(); }

}  // namespace ferrox::internal
