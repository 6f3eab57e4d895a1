#pragma once

#include "server/CTqMathApp.h"

#include <QString>
#include <QThread>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// A scripted message box for the server's box operation: records every box (with the thread it
// was shown on) and answers from a queue, No when the queue is empty. onShow, when set, runs
// inside the box before it answers (as a modal box's own loop would let other events run).
class ScriptedBox {
public:
    struct Shown {
        QString text;
        QString caption;
        int type = 0;
        QThread* thread = nullptr;
    };

    CTqMathApp::BoxShower Shower()
    {
        return [this](const QString& text, const QString& caption, int type) {
            {
                std::lock_guard lock(m_mutex);
                m_shown.push_back({text, caption, type, QThread::currentThread()});
            }
            if (onShow)
                onShow();
            std::lock_guard lock(m_mutex);
            if (m_answers.empty())
                return 7;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        };
    }

    void Answer(int nResult)
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(nResult);
    }

    std::vector<Shown> ShownBoxes()
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

    std::function<void()> onShow;

private:
    std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<Shown> m_shown;
};
