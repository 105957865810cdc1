/*
 * Builds a small 32-bit PE file in memory from a PeImage. The text and data bytes go in as given,
 * while the import, export and relocation sections are generated from the image's tables, each
 * only when it has content. X86Code assembles i386 instructions from a start address and records
 * where each absolute address it writes begins. place_into appends those bytes and positions to
 * the image, so pieces of code must be placed in the order of their start addresses. build then
 * lays out the headers, data directories and section table, with each section at a 0x200-aligned
 * file offset.
 */
#include "tests/support/pe_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace corvane::test {

namespace {

constexpr std::uint32_t FILE_ALIGNMENT = 0x200;
constexpr std::uint32_t PAGE = 0x1000;

// Grows the vector to hold the text and its NUL terminator, so a write may start at or past the
// current end.
void put_text(std::vector<std::uint8_t>& v, std::size_t at, const std::string& s) {
  if (v.size() < at + s.size() + 1) v.resize(at + s.size() + 1);
  std::memcpy(v.data() + at, s.data(), s.size());
  v[at + s.size()] = 0;
}

struct Section {
  const char* name;
  std::uint32_t rva;
  std::vector<std::uint8_t> bytes;
};

// .idata: descriptors, then per library its address slots, then hint-and-name entries
// and DLL names. Only FirstThunk is filled in, which is all the loader walks.
std::vector<std::uint8_t> import_section(const PeImage& image) {
  std::vector<std::uint8_t> s;
  if (image.imports.empty()) return s;
  // Leaves room for one 20-byte descriptor per library plus the all-zero descriptor that ends the
  // list.
  std::size_t at = 20 * (image.imports.size() + 1);
  s.resize(at);
  std::vector<std::size_t> slots;
  for (const auto& library : image.imports) {
    slots.push_back(at);
    // Each library's address slots take four bytes per function plus a zero slot that ends them.
    // For example, two libraries of 3 and 1 functions put their slots at 60 and 76, with names
    // starting from 84.
    at += 4 * (library.functions.size() + 1);
  }
  s.resize(at);
  for (std::size_t l = 0; l < image.imports.size(); ++l) {
    const auto& library = image.imports[l];
    for (std::size_t f = 0; f < library.functions.size(); ++f) {
      const auto& function = library.functions[f];
      std::uint32_t thunk = 0;
      if (function.ordinal != 0) {
        // With an ordinal, the slot holds the ordinal with its top bit set, and no name entry is
        // written.
        thunk = 0x80000000u | function.ordinal;
      } else {
        // Name entries start on an even offset: a two-byte hint of 0, then the NUL-terminated
        // name; the slot holds that entry's address.
        at = (s.size() + 1) & ~std::size_t{1};
        put16(s, at, 0);  // hint
        put_text(s, at + 2, function.name);
        thunk = PE_IDATA_RVA + static_cast<std::uint32_t>(at);
      }
      put32(s, slots[l] + 4 * f, thunk);
    }
    at = s.size();
    put_text(s, at, library.dll);
    // Offsets 12 and 16 of the library's descriptor take the address of the DLL name and of its
    // first slot.
    put32(s, 20 * l + 12, PE_IDATA_RVA + static_cast<std::uint32_t>(at));
    put32(s, 20 * l + 16, PE_IDATA_RVA + static_cast<std::uint32_t>(slots[l]));
  }
  return s;
}

std::vector<std::uint8_t> export_section(const PeImage& image) {
  std::vector<std::uint8_t> s(40, 0);
  // An image without exports gets no section at all, so build leaves .edata out.
  if (!image.has_exports) return {};
  // The export directory takes the first 40 bytes, followed by the function addresses, the name
  // addresses, the two-byte ordinals and then the strings.
  const auto functions = 40u;
  const auto names = functions + 4 * static_cast<std::uint32_t>(image.export_functions.size());
  const auto ordinals = names + 4 * static_cast<std::uint32_t>(image.export_names.size());
  auto strings = ordinals + 2 * static_cast<std::uint32_t>(image.export_names.size());
  put32(s, 16, image.export_base);
  put32(s, 20, static_cast<std::uint32_t>(image.export_functions.size()));
  put32(s, 24, static_cast<std::uint32_t>(image.export_names.size()));
  put32(s, 28, PE_EDATA_RVA + functions);
  put32(s, 32, PE_EDATA_RVA + names);
  put32(s, 36, PE_EDATA_RVA + ordinals);
  for (std::size_t i = 0; i < image.export_functions.size(); ++i)
    put32(s, functions + 4 * i, image.export_functions[i]);
  s.resize(strings);
  for (std::size_t i = 0; i < image.export_names.size(); ++i) {
    const auto& name = image.export_names[i];
    // When bogus_later_name_rva is nonzero, every name after the first gets that address instead
    // of its own string's, though each string is still written.
    const std::uint32_t rva = (i > 0 && image.bogus_later_name_rva != 0) ? image.bogus_later_name_rva
                                                                         : PE_EDATA_RVA + strings;
    put32(s, names + 4 * i, rva);
    put16(s, ordinals + 2 * i, name.index);
    put_text(s, strings, name.name);
    strings += static_cast<std::uint32_t>(name.name.size() + 1);
  }
  put_text(s, strings, "test.dll");
  // The module name test.dll goes after all the export names, and its address fills offset 12.
  put32(s, 12, PE_EDATA_RVA + strings);
  return s;
}

std::vector<std::uint8_t> relocation_section(const PeImage& image) {
  std::map<std::uint32_t, std::vector<std::uint16_t>> pages;
  for (std::uint32_t rva : image.relocations)
    pages[rva & ~(PAGE - 1)].push_back(static_cast<std::uint16_t>(0x3000 | (rva & (PAGE - 1))));
  if (!image.raw_relocation_entries.empty()) {
    // Raw entries go as given into the lowest page's block, or into a block for PE_DATA_RVA when
    // there are no other relocations.
    auto& first = pages.empty() ? pages[PE_DATA_RVA] : pages.begin()->second;
    first.insert(first.end(), image.raw_relocation_entries.begin(), image.raw_relocation_entries.end());
  }
  std::vector<std::uint8_t> s;
  for (auto& [page, entries] : pages) {
    // An odd count gets a zero entry, so each block's size stays a multiple of four.
    if (entries.size() % 2) entries.push_back(0);  // type 0: padding
    const std::size_t at = s.size();
    put32(s, at, page);
    // Each block starts with its page address and its size: 8 header bytes plus two per entry.
    put32(s, at + 4, static_cast<std::uint32_t>(8 + 2 * entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) put16(s, at + 8 + 2 * i, entries[i]);
  }
  return s;
}

}  // namespace

// Repeats import_section's layout: after the descriptors, it skips each earlier library's slots
// and their zero slot, then adds four bytes per function.
std::uint32_t PeImage::import_slot(std::size_t library, std::size_t function) const {
  std::size_t at = 20 * (imports.size() + 1);
  for (std::size_t l = 0; l < library; ++l) at += 4 * (imports[l].functions.size() + 1);
  return PE_IDATA_RVA + static_cast<std::uint32_t>(at + 4 * function);
}

std::vector<std::uint8_t> PeImage::build() const {
  std::vector<Section> sections;
  if (!text.empty()) sections.push_back({".text", PE_TEXT_RVA, text});
  if (!data.empty()) sections.push_back({".data", PE_DATA_RVA, data});
  if (auto s = import_section(*this); !s.empty()) sections.push_back({".idata", PE_IDATA_RVA, s});
  if (auto s = export_section(*this); !s.empty()) sections.push_back({".edata", PE_EDATA_RVA, s});
  if (auto s = relocation_section(*this); !s.empty()) sections.push_back({".reloc", PE_RELOC_RVA, s});
  // Each section may hold at most one page; otherwise build throws std::length_error.
  for (const auto& section : sections)
    if (section.bytes.size() > PAGE) throw std::length_error("a test section holds one page");

  std::vector<std::uint8_t> file(FILE_ALIGNMENT, 0);
  file[0] = 'M';
  file[1] = 'Z';
  put32(file, 0x3C, PE_NT_OFFSET);
  const std::size_t nt = PE_NT_OFFSET;
  put32(file, nt, 0x00004550);
  put16(file, nt + 4, 0x014C);  // i386
  put16(file, nt + 6, static_cast<std::uint16_t>(sections.size()));
  put16(file, nt + 20, 224);
  put16(file, nt + 22, characteristics);
  put16(file, nt + 24, 0x010B);
  put32(file, nt + 40, entry_rva);
  put32(file, nt + 52, image_base);
  put32(file, nt + 56, section_alignment);
  put32(file, nt + 60, FILE_ALIGNMENT);
  put16(file, nt + 72, 4);
  // When no size_of_image is given, the size reaches one page past the highest section's address
  // and is at least one page; sections at 0x1000 and 0x3000 give 0x4000.
  std::uint32_t image_size = size_of_image;
  if (image_size == 0) {
    image_size = PAGE;
    for (const auto& section : sections) image_size = std::max(image_size, section.rva + PAGE);
  }
  put32(file, nt + 80, image_size);
  put32(file, nt + 84, FILE_ALIGNMENT);
  put16(file, nt + 92, 2);
  put32(file, nt + 116, 16);
  // Only .edata, .idata and .reloc fill a data directory (0, 1 and 5) with their address and size;
  // .text and .data have none.
  for (const auto& section : sections) {
    const auto size = static_cast<std::uint32_t>(section.bytes.size());
    const std::string name = section.name;
    std::size_t directory = 0;
    if (name == ".edata") directory = 0;
    else if (name == ".idata") directory = 1;
    else if (name == ".reloc") directory = 5;
    else continue;
    put32(file, nt + 120 + 8 * directory, section.rva);
    put32(file, nt + 120 + 8 * directory + 4, size);
  }

  // Section headers follow the 4-byte signature, the 20-byte file header and the 224-byte optional
  // header, at 40 bytes each.
  std::size_t header = nt + 248;
  for (const auto& section : sections) {
    const std::uint32_t raw_size =
        (static_cast<std::uint32_t>(section.bytes.size()) + FILE_ALIGNMENT - 1) & ~(FILE_ALIGNMENT - 1);
    const std::size_t raw_offset = file.size();
    file.resize(raw_offset + raw_size, 0);
    std::memcpy(file.data() + raw_offset, section.bytes.data(), section.bytes.size());
    std::memcpy(file.data() + header, section.name, std::strlen(section.name));
    put32(file, header + 8, static_cast<std::uint32_t>(section.bytes.size()));
    put32(file, header + 12, section.rva);
    put32(file, header + 16, raw_size);
    put32(file, header + 20, static_cast<std::uint32_t>(raw_offset));
    put32(file, header + 36, 0xE0000060);  // code, data, read, write, execute
    header += 40;
  }
  return file;
}

X86Code& X86Code::mov_eax_imm(std::uint32_t value) {
  bytes_.push_back(0xB8);
  // Immediate values are written low byte first, so 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return *this;
}
X86Code& X86Code::mov_eax_stack(std::uint8_t d) {
  bytes_.insert(bytes_.end(), {0x8B, 0x44, 0x24, d});
  return *this;
}
X86Code& X86Code::add_eax_stack(std::uint8_t d) {
  bytes_.insert(bytes_.end(), {0x03, 0x44, 0x24, d});
  return *this;
}
X86Code& X86Code::push_stack(std::uint8_t d) {
  bytes_.insert(bytes_.end(), {0xFF, 0x74, 0x24, d});
  return *this;
}
X86Code& X86Code::push_imm(std::uint32_t value) {
  bytes_.push_back(0x68);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return *this;
}
X86Code& X86Code::call_import(std::uint32_t slot_rva) {
  bytes_.insert(bytes_.end(), {0xFF, 0x15});
  absolute(slot_rva);
  return *this;
}
X86Code& X86Code::mov_eax_global(std::uint32_t rva) {
  bytes_.push_back(0xA1);
  absolute(rva);
  return *this;
}
X86Code& X86Code::mov_global_eax(std::uint32_t rva) {
  bytes_.push_back(0xA3);
  absolute(rva);
  return *this;
}
X86Code& X86Code::mov_eax_at_zero() {
  // The zero address is written raw, with no relocation, so it stays zero wherever the image
  // loads.
  bytes_.insert(bytes_.end(), {0xA1, 0, 0, 0, 0});
  return *this;
}
X86Code& X86Code::push_address(std::uint32_t rva) {
  bytes_.push_back(0x68);
  absolute(rva);
  return *this;
}
X86Code& X86Code::mov_ecx_imm(std::uint32_t value) {
  bytes_.push_back(0xB9);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return *this;
}
X86Code& X86Code::loop_self() {
  // A loop with displacement -2 jumps back to itself, decrementing ECX until it reaches zero.
  bytes_.insert(bytes_.end(), {0xE2, 0xFE});
  return *this;
}
X86Code& X86Code::jmp_self() {
  bytes_.insert(bytes_.end(), {0xEB, 0xFE});
  return *this;
}
X86Code& X86Code::jmp(std::uint32_t target_rva) {
  // The displacement counts from the end of the 5-byte instruction.
  const std::uint32_t displacement = target_rva - (here() + 5);
  bytes_.push_back(0xE9);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(displacement >> (8 * i)));
  return *this;
}
X86Code& X86Code::ret(std::uint16_t pop_bytes) {
  if (pop_bytes == 0) {
    bytes_.push_back(0xC3);
  } else {
    bytes_.insert(bytes_.end(), {0xC2, static_cast<std::uint8_t>(pop_bytes),
                                 static_cast<std::uint8_t>(pop_bytes >> 8)});
  }
  return *this;
}

void X86Code::absolute(std::uint32_t rva) {
  // The relocation marks where the four address bytes begin, as here() gives it before they are
  // pushed. The bytes hold image_base plus rva, so a rebase can shift them.
  relocations_.push_back(here());
  const std::uint32_t va = image_.image_base + rva;
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(va >> (8 * i)));
}

void X86Code::place_into(PeImage& image) const {
  // The image's text must end exactly at this code's start address; otherwise the recorded
  // addresses would not match where the bytes land.
  if (PE_TEXT_RVA + image.text.size() != start_) throw std::logic_error("code placed out of order");
  image.text.insert(image.text.end(), bytes_.begin(), bytes_.end());
  image.relocations.insert(image.relocations.end(), relocations_.begin(), relocations_.end());
}

}  // namespace corvane::test
