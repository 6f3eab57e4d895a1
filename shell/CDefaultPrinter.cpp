#include "shell/CDefaultPrinter.h"

#include <QPrinter>
#include <QPrinterInfo>

std::unique_ptr<QPrinter> CDefaultPrinter::Make()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}
