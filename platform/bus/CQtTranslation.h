#pragma once

class QCoreApplication;
class QTranslator;

// Qt's own texts in Russian: the standard buttons of the message boxes ("Да", "Нет", "Отмена") and
// the standard file, colour and print dialogs, from Qt's translation qtbase_ru.qm. The system's own
// texts are written in the code and are not translated.
class CQtTranslation {
public:
    // Loads the translation into the application and returns it (owned by the application); null,
    // and English standard texts, when the translation file is not installed.
    static QTranslator* Install(QCoreApplication& application);
    // What the operator reads in Qt's widgets follows Russian (dates, month names, file sizes), while
    // the C library keeps the C locale for numbers: the texts and files written with printf and read
    // with strtod carry a decimal point whatever the user's locale. Qt's own number conversions
    // (QString::number, toDouble) use the C locale regardless.
    static void SetLocales();
};
