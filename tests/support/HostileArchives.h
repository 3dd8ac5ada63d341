#pragma once
// Back-up archives made by hand for the restore's tests: entries of any kind, name and mode, and
// an archive of 10 GiB of zeros packed into about 10 MB. Needs libarchive linked.

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// Archives made by hand: entries of every kind at any name.
struct Entry {
    std::string name;
    unsigned type = AE_IFREG;
    std::string bytes;
    std::string link = {};
};
inline void MakeArchive(const std::string& path, const std::vector<Entry>& entries)
{
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0777 : 0666);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.c_str());
        if (e.type == 0) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.link.c_str());
            archive_entry_set_size(entry, 0);
        }
        archive_write_header(a, entry);
        if (!e.bytes.empty())
            archive_write_data(a, e.bytes.data(), e.bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A ustar header with the size in base 256, which holds sizes past 8 GiB.
inline std::string TarHeader(const std::string& name, std::uint64_t size)
{
    std::string h(512, '\0');
    const auto put = [&h](std::size_t at, std::string_view text) { std::ranges::copy(text, h.begin() + static_cast<std::ptrdiff_t>(at)); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    h[124] = static_cast<char>(0x80);
    for (int i = 0; i < 8; ++i)
        h[135 - i] = static_cast<char>((size >> (8 * i)) & 0xff);
    put(136, "00000000000");
    put(148, "        ");
    h[156] = '0';
    put(257, std::string_view("ustar\0"
                              "00",
                              8));
    unsigned sum = 0;
    for (const char c : h)
        sum += static_cast<unsigned char>(c);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    put(148, std::string_view(checksum, 7));
    return h;
}

// The bytes packed as one gzip member; members one after the other unpack as one stream.
inline std::string Gzipped(const std::string& bytes)
{
    std::string out(bytes.size() + 65536, '\0');
    std::size_t used = 0;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_raw(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open_memory(a, out.data(), out.size(), &used);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_write_header(a, entry);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(entry);
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// A back-up holding one entry of 10 GiB of zeros, about 10 MB packed.
inline void MakeZeroBomb(const std::string& path)
{
    const std::string marker = std::string("Vandrix backup 1\n").append(512 - 17, '\0');
    std::string packed = Gzipped(TarHeader("VANDRIX-BACKUP", 17) + marker + TarHeader("data/zBOMB.ini", std::uint64_t{10} << 30));
    const std::string zeros = Gzipped(std::string(std::size_t{1} << 20, '\0'));
    for (int i = 0; i < 10 * 1024; ++i)
        packed += zeros;
    WriteFile(path, packed + Gzipped(std::string(1024, '\0')));
}

}  // namespace testsupport
