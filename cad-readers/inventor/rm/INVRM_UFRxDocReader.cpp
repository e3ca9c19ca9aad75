/*
 * Walks an assembly's "UFRxDoc" entry from front to back and keeps the saved folder, the
 * references and the node paths. Nothing in the entry is found by offset, so each field passed
 * over must be skipped by its exact size, or everything after it is misread. Those sizes depend on
 * the version and on a table of sub-versions, which Run reads first and SV looks up. Read fetches
 * the entry and DoRead parses it; when the parse cannot go on, the stop is logged and what was
 * collected until then is returned.
 */
#include "INVRM_UFRxDocReader.h"

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "INVRM_ByteReader.h"
#include "INVRM_ParserHelper.h"
#include "kit/Base/Base_Logger.h"
#include "schema/INVSchema_UFRxRevisionInfo.h"

namespace ferrox::internal {

namespace {

using R = INVRM_ByteReader;
using H = INVRM_ParserHelper;

// Ends a read that the entry cannot carry on: what stopped it, and where.
struct Stop {
  std::string what;
  // Points into the entry's own bytes; DoRead turns it into an offset from the start for the
  // warning.
  const std::uint8_t* at;
};

// The sub-versions every entry is read with: SV[1] to SV[22].
constexpr std::size_t kSubVersionsConsulted = 23;

// One pass over one entry. It moves the caller's view and writes into the caller's doc as it goes,
// so what was stored before a stop survives the exception.
class EntryParse {
public:
  EntryParse(Base_ByteView& view, INVRM_UFRxDoc& doc) : myView(view), myDoc(doc) {}

  void Run() {
    myInfo = new INVSchema_UFRxRevisionInfo();
    // 1. The version and the sub-version table.
    myInfo->Version = R::ReadU16(myView);
    const std::uint16_t count = R::ReadU16(myView);
    Count(count, 2);
    myInfo->SubVersions.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) myInfo->SubVersions.push_back(R::ReadU16(myView));
    // Index 22 is the highest one looked up, which takes 23 entries, as index 0 counts too. A
    // table of 22 ends the read with nothing kept.
    if (myInfo->SubVersions.size() < kSubVersionsConsulted) {
      throw Stop{std::to_string(count) + " sub-versions, fewer than " + std::to_string(kSubVersionsConsulted),
                 myView.cursor};
    }
    // 2. and 3. The saved path, whose folder the stored paths are relative to.
    R::Skip(myView, 32);
    H::SkipWideString(myView);
    R::Skip(myView, 68);
    const std::string saved = H::ParseWideString(myView);
    // The folder with its separator, so that it names the folder itself
    // (the stored paths are made relative to it).
    const std::size_t separator = saved.find_last_of("/\\");
    // With "C:\Work\a.iam" the folder is "C:\Work\"; a path without a separator gives an empty
    // folder.
    myDoc.Directory = Base_UTF16String(separator == std::string::npos ? std::string() : saved.substr(0, separator + 1));
    // 4.
    R::Skip(myView, 2);
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      R::Skip(myView, 4);
      H::SkipWideString(myView);
      R::Skip(myView, 2);
      if (SV(1) >= 23) {
        R::Skip(myView, 2);
        H::SkipWideString(myView);
      }
    }
    // 5.
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      H::SkipWideString(myView);
      H::SkipWideString(myView);
    }
    // 6. to 8.
    if (SV(1) >= 17) {
      R::Skip(myView, 4);
      if (SV(1) >= 19) H::SkipWideString(myView);
      if (SV(1) >= 28) R::Skip(myView, 4);
    }
    R::Skip(myView, 4);
    if (myInfo->Version >= 12 && SV(1) <= 26) R::Skip(myView, 2);
    R::Skip(myView, 8);
    const std::uint16_t sv14 = SV(14);
    R::Skip(myView, sv14 == 0 ? 0 : sv14 == 1 ? 4 : sv14 == 2 ? 8 : 40);
    // 9. The view entries, which may hold reference tables.
    if (myInfo->Version >= 12) {
      for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) ViewEntry();
    }
    // 10. The trailing table, read only when no view entry held references.
    if (SV(1) <= 23 && myDoc.References.empty()) ReferenceTable();
  }

private:
  std::uint16_t SV(std::size_t index) const {
    if (index >= myInfo->SubVersions.size()) {
      throw Stop{"sub-version " + std::to_string(index) + " of " + std::to_string(myInfo->SubVersions.size()),
                 myView.cursor};
    }
    return myInfo->SubVersions[index];
  }

  // A count read from the entry, each of whose items takes at least
  // itemBytes bytes.
  std::uint32_t Count(std::uint32_t count, std::size_t itemBytes = 1) const {
    // With the default of one byte an item, a loop over a count cannot be longer than the bytes
    // left: with 40 left, a count of 41 stops the read. The division keeps the test free of
    // overflow.
    if (count > myView.Remaining() / itemBytes) {
      throw Stop{"a count of " + std::to_string(count) + " with " + std::to_string(myView.Remaining()) +
                     " bytes left",
                 myView.cursor - 4};
    }
    return count;
  }

  void Blob() {
    const std::uint32_t length = R::ReadU32(myView);
    // The 4 bytes follow the blob and are not in its length: a length of 10 skips 14. The sum is
    // made in size_t, which keeps a length near the 32-bit maximum from wrapping where size_t is
    // wider.
    R::Skip(myView, std::size_t(length) + 4);
  }

  void ViewEntry() {
    const std::uint8_t k = R::ReadU8(myView);
    const std::uint16_t sv5 = SV(5);
    H::SkipWideString(myView);
    R::Skip(myView, 4);
    if (sv5 >= 4) H::SkipWideString(myView);
    if (k == 1) R::Skip(myView, 4);
    if (k == 2 || k == 3 || sv5 >= 5) {
      for (std::uint32_t m = Count(R::ReadU32(myView)); m > 0; --m) PropertyItem();
      if (sv5 >= 6) {
        // For sub-version 6 this is 3 bytes, for 7 and 8 it is 7, and from 9 on 11, except that k
        // of 4 takes 15 from 10 on.
        R::Skip(myView, sv5 == 6 ? 3 : sv5 <= 8 ? 7 : (sv5 >= 10 && k == 4) ? 15 : 11);
      } else if (sv5 >= 3) {
        R::Skip(myView, 1);
      }
    } else if (sv5 >= 3) {
      R::Skip(myView, 1);
    }
    // Below sub-version 6 just the entries whose k has its low three bits clear, such as 0 or 8,
    // hold references; from 6 on all do.
    if ((k & 7) == 0 || sv5 >= 6) {
      if (sv5 >= 11) R::Skip(myView, 66);
      ReferenceTable();
      for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) ReferenceView();
    }
  }

  void PropertyItem() {
    const std::uint16_t sv18 = SV(18);
    // With 0 or 0xFFFF the items have no usable sub-version of their own, and the view entry's is
    // used: SV(18) of 0 with SV(5) of 4 gives 4.
    const std::uint16_t j = (sv18 == 0 || sv18 == 0xFFFF) ? SV(5) : sv18;
    H::SkipWideString(myView);
    if (j <= 1) {
      R::Skip(myView, 4);
      H::SkipWideString(myView);
      R::Skip(myView, 1);
      return;
    }
    const std::uint8_t b = R::ReadU8(myView);
    // This form returns early, so b of 1 reaches the end of the method only with j of 2 or 3.
    if (b == 1 && j >= 4) {
      if (R::ReadU32(myView) != 0) H::SkipWideString(myView);
      R::Skip(myView, j == 4 ? 1 : 2);
      return;
    }
    if (b != 1) {
      R::Skip(myView, 4);
      H::SkipWideString(myView);
      if (j >= 5) R::Skip(myView, 2);
    }
    if (j >= 2 && j <= 4) {
      // Sub-version 2 has this byte only when b is 0, while 3 and 4 have it for whatever b arrives
      // here.
      if (b == 0 || j != 2) R::Skip(myView, 1);
    }
  }

  void ReferenceView() {
    H::SkipString(myView);
    H::SkipWideString(myView);
    const std::uint16_t w = SV(6);
    if (w <= 1) {
      H::SkipString(myView);
      if (w == 1) R::Skip(myView, 4);
      R::Skip(myView, 1);
    } else {
      R::Skip(myView, w <= 3 ? 17 : w <= 6 ? 18 : 22);
    }
    // From sub-version 4 the text lists below are present whatever g says, yet g is still read
    // because its byte is there.
    const bool forced = w >= 4;
    PropertyList();
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      H::SkipWideString(myView);
      const std::uint16_t x = SV(7);
      if (x == 0) {
        H::SkipString(myView);
        TextLists(2, nullptr);
      } else if (x == 1) {
        H::SkipString(myView);
        H::SkipString(myView);
        TextLists(2, nullptr);
      } else {
        H::SkipWideString(myView);
        R::Skip(myView, 16);
        H::SkipString(myView);
        // Sub-versions 2 and 3 hold one pair of text lists, later ones a counted series of pairs,
        // each after a 4-byte word. The texts are passed over: a null target collects nothing.
        if (x <= 3) {
          TextLists(2, nullptr);
          if (x == 3) R::Skip(myView, 1);
        } else {
          for (std::uint32_t n = Count(R::ReadU32(myView)); n > 0; --n) {
            R::Skip(myView, 4);
            TextLists(2, nullptr);
          }
          R::Skip(myView, 1);
        }
      }
    }
    const std::uint8_t g = R::ReadU8(myView);
    if (g != 0 || forced) {
      if (w < 6) {
        TextLists(2, nullptr);
      } else {
        for (std::uint32_t n = Count(R::ReadU32(myView)); n > 0; --n) {
          R::Skip(myView, 4);
          TextLists(2, nullptr);
        }
      }
    }
    if (w >= 5) R::Skip(myView, 1);
  }

  void ReferenceTable() {
    // 1. and 2. The node records, with the stored paths by node id.
    const std::uint32_t nodes = Count(R::ReadU32(myView));
    const std::uint16_t k = SV(12);
    if (k >= 4) {
      H::SkipWideString(myView);
      H::SkipWideString(myView);
    }
    for (std::uint32_t c = nodes; c > 0; --c) {
      // The path is parsed for each node, but it is stored just from sub-version 6 on, where the
      // record carries the id to file it under.
      std::string path = H::ParseWideString(myView);
      R::Skip(myView, 4);
      H::SkipWideString(myView);
      R::Skip(myView, 2);
      H::SkipWideString(myView);
      Blob();
      if (k == 0) {
        R::Skip(myView, 4);
        continue;
      }
      R::Skip(myView, 16);
      if (k >= 6) {
        R::Skip(myView, 16);
        const std::uint32_t id = R::ReadU32(myView);
        // emplace leaves an id already present as it is, also when it came from an earlier view
        // entry's table, since the tables share one map.
        myDoc.NodePaths.emplace(id, std::move(path));
      }
      R::Skip(myView, 4);
      if (k >= 3) R::Skip(myView, 4);
      if (k >= 5) {
        const std::uint32_t flags = R::ReadU32(myView);
        if (flags & 0x20) {
          H::SkipWideString(myView);
          R::Skip(myView, 4);
        }
      }
    }
    // 3. and 4.
    if (k >= 7) R::Skip(myView, 1);
    const std::uint16_t p = SV(15);
    if (p == 0) R::Skip(myView, 4);
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      R::Skip(myView, p <= 1 ? 8 : p <= 4 ? 16 : p <= 6 ? 20 : 24);
      H::SkipWideString(myView);
      R::Skip(myView, 4);
      H::SkipWideString(myView);
      R::Skip(myView, 2);
      H::SkipWideString(myView);
      Blob();
    }
    if (p >= 6) R::Skip(myView, 1);
    // 5. The references, kept before the table's tail is read.
    const std::uint16_t t = SV(3);
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      INVRM_UFRxDocReference reference;
      if (t >= 12) {
        const std::uint32_t kind = R::ReadU32(myView);
        // A kind other than 0 and 1 has no record read for it and adds an empty reference with
        // both ids 0.
        if (kind == 0) {
          reference = ReferenceRecord();
        } else if (kind == 1) {
          reference = ReferenceRecord();
          H::SkipWideString(myView);
          R::Skip(myView, 16);
        }
      } else {
        reference = ReferenceRecord();
      }
      // A record that stops halfway throws before it is added, so the list holds whole records.
      myDoc.References.push_back(std::move(reference));
    }
    // 6. and 7.
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      H::SkipWideString(myView);
      const std::uint16_t q = SV(4);
      if (q < 3) {
        TextLists(2, nullptr);
      } else {
        for (std::uint32_t n = Count(R::ReadU32(myView)); n > 0; --n) {
          R::Skip(myView, 4);
          TextLists(2, nullptr);
        }
      }
      if (q >= 1) {
        for (std::uint32_t n = Count(R::ReadU32(myView)); n > 0; --n) H::SkipWideString(myView);
        if (q >= 2) R::Skip(myView, 1);
      }
    }
    PropertyList();
    // 8. to 11. The tail, by SV[2].
    const std::uint16_t r = SV(2);
    // Older sub-versions have a shorter tail: 4 ends after one byte, 5 to 9 before the string
    // pairs, and 10 and 11 before the last counted list.
    if (r <= 3) return;
    R::Skip(myView, 1);
    if (r == 4) return;
    R::Skip(myView, 1);
    for (std::uint32_t n = Count(R::ReadU32(myView), 16); n > 0; --n) R::Skip(myView, 16);
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      R::Skip(myView, 16);
      H::SkipWideString(myView);
      if (r >= 8) {
        R::Skip(myView, 7);
        H::SkipWideString(myView);
      } else {
        R::Skip(myView, 5);
      }
    }
    // Present just in sub-versions 9 to 13; 14 and up go straight on to the string pairs.
    if (r >= 9 && r <= 13) {
      for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
        R::Skip(myView, 4);
        PropertyList();
      }
    }
    if (r < 10) return;
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      H::SkipWideString(myView);
      H::SkipWideString(myView);
    }
    for (std::uint32_t c = Count(R::ReadU32(myView), 4); c > 0; --c) R::Skip(myView, 4);
    if (SV(20) != 0) R::Skip(myView, 1);
    if (r < 12) return;
    for (std::uint32_t c = Count(R::ReadU32(myView)); c > 0; --c) {
      R::Skip(myView, 5);
      if (R::ReadU8(myView) != 0) {
        H::SkipWideString(myView);
        H::SkipWideString(myView);
        H::SkipWideString(myView);
        R::Skip(myView, 10);
      }
      if (SV(22) != 0) R::Skip(myView, 1);
    }
    R::Skip(myView, 4);
    if (r >= 13) R::Skip(myView, 1);
  }

  INVRM_UFRxDocReference ReferenceRecord() {
    const std::uint16_t t = SV(3);
    INVRM_UFRxDocReference reference;
    reference.NodeId = R::ReadU32(myView);
    reference.PlacementId = R::ReadU32(myView);
    R::Skip(myView, 4);
    const std::uint32_t number = R::ReadU32(myView);
    std::string name = H::ParseWideString(myView);
    H::SkipWideString(myView);
    bool hasTexts = false;
    if (t >= 27) {
      // Bit 33 of the 8-byte options, the one set in 0x200000000, tells that text lists follow
      // even when the node id is 0.
      hasTexts = (R::ReadU64(myView) >> 33) & 1;
    } else if (t >= 23) {
      // The copy keeps the cursor from before the skip. Skip has by then checked at least 4 bytes,
      // so reading the fourth of them stays in range.
      const Base_ByteView options = myView;
      R::Skip(myView, t == 23 ? 4 : t <= 25 ? 5 : 6);
      hasTexts = options.cursor[3] != 0;
    } else {
      R::Skip(myView, t <= 19 ? 1 : t == 20 ? 2 : 3);
    }
    std::vector<std::string> texts;
    if (reference.NodeId != 0 || hasTexts) {
      if (t < 22) {
        TextLists(2, &texts);
      } else {
        for (std::uint32_t n = Count(R::ReadU32(myView)); n > 0; --n) {
          R::Skip(myView, 4);
          TextLists(2, &texts);
        }
      }
    }
    // The item form is used twice: for a counted run, and then for one more if the word after the
    // run is not 0.
    const auto item = [&] {
      if (t <= 13) {
        H::SkipString(myView);
      } else {
        H::SkipWideString(myView);
        R::Skip(myView, 16);
      }
      H::SkipString(myView);
    };
    for (std::uint32_t k = Count(R::ReadU32(myView)); k > 0; --k) item();
    if (R::ReadU32(myView) != 0) item();
    if (t >= 28) {
      R::Skip(myView, 10);
      H::SkipWideString(myView);
      R::Skip(myView, 1);
    } else if (t >= 13) {
      R::Skip(myView, t <= 15 ? 4 : t == 16 ? 5 : t <= 18 ? 6 : t <= 24 ? 7 : 11);
    }
    // The record's own name wins. Without one, the first text and the number make it up, as
    // "Bolt:2" from "Bolt" and 2; without both it stays empty.
    if (!name.empty()) {
      reference.Name = std::move(name);
    } else if (!texts.empty()) {
      reference.Name = texts.front() + ":" + std::to_string(number);
    }
    if (!texts.empty()) reference.NodeName = texts.front();
    return reference;
  }

  void PropertyList() {
    if (SV(8) != 0) R::Skip(myView, 4);
    // The true marks values of a property list, for which some types can take more bytes than in a
    // text list.
    for (std::uint32_t n = Count(R::ReadU32(myView)); n > 0; --n) Value(true, nullptr);
  }

  // Reads that many text lists in a row; the texts of their plain values
  // are collected into texts when it is given.
  void TextLists(int lists, std::vector<std::string>* texts) {
    for (int list = 0; list < lists; ++list) {
      if (SV(10) != 0) R::Skip(myView, 4);
      for (std::uint32_t n = Count(R::ReadU32(myView)); n > 0; --n) {
        R::Skip(myView, 1);
        if (SV(11) <= 1) {
          H::SkipWideString(myView);
        } else {
          R::Skip(myView, 1);
        }
        for (std::uint32_t m = Count(R::ReadU32(myView)); m > 0; --m) Value(false, texts);
        R::Skip(myView, 4);
      }
    }
  }

  void Value(bool forced, std::vector<std::string>* texts) {
    const std::uint16_t s = SV(9);
    // The two oldest forms have no type byte, and their strings are not collected.
    if (s == 0) {
      R::Skip(myView, 1);
      H::SkipString(myView);
      return;
    }
    if (s == 1) {
      H::SkipString(myView);
      return;
    }
    const std::uint8_t type = R::ReadU8(myView);
    switch (type) {
      case 4: case 5: case 30: {
        std::string text = H::ParseWideString(myView);
        if (texts) texts->push_back(std::move(text));
        break;
      }
      case 1: case 7: case 13: case 15: case 16: case 29:
        R::Skip(myView, 1);
        break;
      case 25:
        R::Skip(myView, 4);
        break;
      case 2: case 3: case 18: case 21: case 26: case 27: case 28: case 32: case 34: case 35: case 40: case 41:
      case 43: case 44: case 45: case 46:
        R::Skip(myView, 16);
        break;
      case 17: case 19: case 22: case 23: case 24: case 31: case 36: case 37: case 42:
        if (forced) {
          // In a property list these take 16 bytes, or 32 for type 42 and from sub-version 5 on.
          // In a text list they take 16, but type 19 has none at sub-version 2.
          R::Skip(myView, (s >= 5 || type == 42) ? 32 : 16);
        } else if (!(type == 19 && s <= 2)) {
          R::Skip(myView, 16);
        }
        break;
      default:
        break;
    }
  }

  Base_ByteView& myView;
  INVRM_UFRxDoc& myDoc;
  boost::intrusive_ptr<INVSchema_UFRxRevisionInfo> myInfo;
};

void WarnStopped(std::size_t at, std::size_t size, const std::string& what, std::size_t kept) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning,
                     Base_UTF16String("Inventor: UFRxDoc read stopped at byte " + std::to_string(at) + " of " +
                                      std::to_string(size) + " (" + what + "); " + std::to_string(kept) +
                                      " references kept"),
                     {"INV/src/INVRM/INVRM_UFRxDocReader", "INVRM_UFRxDocReader::DoRead", __LINE__});
  }
}

}  // namespace

std::shared_ptr<INVRM_UFRxDoc> INVRM_UFRxDocReader::Read(const INVRM_DataExtractor& extractor,
                                                         const Base_ProgressStatus& status) const {
  std::unique_ptr<INVBase_SectionDataSource> entry;
  extractor.Extract("UFRxDoc", entry);
  if (status.WasCanceled()) return std::make_shared<INVRM_UFRxDoc>();
  // A missing entry is read as an empty one, so the first read falls short and the caller gets an
  // empty doc and a warning, not null.
  if (!entry) entry = std::make_unique<INVBase_SectionDataSource>(std::vector<std::uint8_t>());
  return DoRead(*entry->GetByteView());
}

std::shared_ptr<INVRM_UFRxDoc> INVRM_UFRxDocReader::DoRead(Base_ByteView& view) const {
  auto doc = std::make_shared<INVRM_UFRxDoc>();
  const std::uint8_t* begin = view.cursor;
  const std::size_t size = view.Remaining();
  try {
    EntryParse(view, *doc).Run();
  } catch (const Stop& stop) {
    WarnStopped(std::size_t(stop.at - begin), size, stop.what, doc->References.size());
  } catch (const INVRM_ShortRead& shortRead) {
    WarnStopped(std::size_t(shortRead.Cursor() - begin), size,
                "a read of " + std::to_string(shortRead.Count()) + " bytes past the end", doc->References.size());
  }
  return doc;
}

}  // namespace ferrox::internal
