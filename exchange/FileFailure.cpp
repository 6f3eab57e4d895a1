#include "exchange/FileFailure.h"

#include "platform/IoCause.h"

namespace {

std::string Named(std::string_view name, const std::string& cause)
{
    return std::string(name) + ".sav: " + cause;
}

} // namespace

std::string FileFailure::Describe(std::string_view name, IoStatus status, int error)
{
    return DescribeFile(std::string(name) + ".sav", status, error);
}

std::string FileFailure::DescribeFile(std::string_view fileName, IoStatus status, int error)
{
    const auto said = [fileName](const std::string& cause) { return std::string(fileName) + ": " + cause; };
    switch (status) {
    case IoStatus::Busy: return said("файл занят другой программой или не был прочитан");
    case IoStatus::BadFormat: return said("неправильный формат файла");
    case IoStatus::IoError: return said(IoCause::Text(error));
    case IoStatus::Missing: return said("файл не найден");
    case IoStatus::Ok:
    case IoStatus::Empty: break;
    }
    return said("нет ошибки");
}

std::string FileFailure::Describe(std::string_view name, ArchiveStatus status, int error, std::int64_t roomNeeded)
{
    switch (status) {
    case ArchiveStatus::Busy: return Named(name, "архив занят другой программой");
    case ArchiveStatus::NotFound: return Named(name, "запись не найдена");
    case ArchiveStatus::Declined: return Named(name, "замена отменена");
    case ArchiveStatus::IoError: {
        std::string text = Named(name, IoCause::Text(error));
        if (roomNeeded > 0)
            text += " (архив переписывается целиком: нужно " + IoCause::Size(roomNeeded) + " свободного места)";
        return text;
    }
    case ArchiveStatus::Ok: break;
    }
    return Named(name, "нет ошибки");
}

std::string FileFailure::Damaged(std::string_view name)
{
    return Named(name, "архив повреждён, читаются только записи до места повреждения; при следующей записи в архив "
                           "повреждённая часть будет сохранена в " + std::string(name) + "_bad.sav");
}
