#include "platform/IoCause.h"

#include <cerrno>
#include <cstdio>

std::string IoCause::Text(int error)
{
    switch (error) {
    case ENOSPC: return "нет места на диске";
    case EDQUOT: return "исчерпана дисковая квота";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EROFS: return "диск доступен только для чтения";
    case ELOOP: return "это символическая ссылка, файлы данных читаются и пишутся только в самой папке данных";
    case EINVAL: return "это не обычный файл";
    case ENOENT: return "нет папки данных";
    case EEXIST: return "файл с этим именем создан другой программой";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case EFBIG: return "файл слишком велик";
    case EBUSY: return "файл занят другой программой";
    case 0:  // a failure whose cause did not come up to the caller
    case EIO: return "ошибка ввода-вывода";
    case EISDIR: return "на месте файла папка";
    case ENAMETOOLONG: return "имя файла слишком длинное";
    default: break;
    }
    return "ошибка ввода-вывода (код " + std::to_string(error) + ")";
}

std::string IoCause::Size(std::int64_t bytes)
{
    char text[32];
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%lld КБ", static_cast<long long>((bytes + 1023) / 1024));
    else
        std::snprintf(text, sizeof text, "%.1f МБ", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}
