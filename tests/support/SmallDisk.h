#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A small tmpfs of its own for one test, so that a disk can be filled at will without touching the
// machine's. Mounting needs root (CI runs the tests as root); where it is not allowed Mounted() is
// false and the test skips.
class SmallDisk {
public:
    explicit SmallDisk(std::int64_t bytes)
    {
        m_path = std::filesystem::temp_directory_path()
            / ("tx-small-disk-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_path);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    // Remounts the disk read-only: every write fails with EROFS, root's too (a share mounted for reading).
    bool MakeReadOnly()
    {
        return m_mounted && ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    const std::filesystem::path& Path() const { return m_path; }

    std::int64_t Free() const
    {
        struct statvfs fs {};
        ::statvfs(m_path.c_str(), &fs);
        return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
    }
    // Takes room with a filler file until about `left` bytes stay free (tmpfs counts whole pages).
    void FillLeaving(std::int64_t left)
    {
        const std::int64_t take = Free() - left;
        if (take <= 0)
            return;
        std::ofstream filler(m_path / ("filler-" + std::to_string(m_fillers++)), std::ios::binary);
        const std::vector<char> block(64 * 1024, 'f');
        for (std::int64_t done = 0; done < take; done += static_cast<std::int64_t>(block.size()))
            filler.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(block.size(), take - done)));
    }

private:
    std::filesystem::path m_path;
    bool m_mounted = false;
    int m_fillers = 0;
};
