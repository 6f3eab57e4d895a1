#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

// A fresh data folder per test, named by TELLARIX_FILES, and byte-level access to its files.
class DataFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A parameterised test's name holds a slash: the folder is one level all the same.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        m_folder = std::filesystem::temp_directory_path() / ("tx-exchange-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path File(const std::string& name) const { return m_folder / (name + ".sav"); }

    static std::vector<unsigned char> ReadBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path m_folder;
};

// Builds a file image field by field, so that a test can put any value anywhere.
class ImageBuilder {
public:
    ImageBuilder& Int(std::int32_t v)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        m_bytes.insert(m_bytes.end(), p, p + 4);
        return *this;
    }
    ImageBuilder& Bytes(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }
    ImageBuilder& Zeros(std::size_t n)
    {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    // int32 68, a header titled title/group, format word, record size, count.
    ImageBuilder& Prefix(std::int32_t recordSize, std::int32_t count, const char* title = "t",
                         std::int32_t format = 1004003)
    {
        Int(68);
        char header[68] = {};
        std::snprintf(header, 32, "%s", title);
        std::snprintf(header + 32, 32, "%s", "g");
        Bytes(header, sizeof header);
        return Int(format).Int(recordSize).Int(count);
    }
    const std::vector<unsigned char>& Get() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};
