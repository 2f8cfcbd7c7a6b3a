#include "service/web/StatusBoard.h"

void StatusBoard::Post(const StatusSnapshot& s) {
    std::lock_guard<std::mutex> g(mutex);
    state = s;
}

void StatusBoard::PostSchedule(const ScheduleSnapshot& s) {
    std::lock_guard<std::mutex> g(mutex);
    schedule = s;
}

StatusSnapshot StatusBoard::State() {
    std::lock_guard<std::mutex> g(mutex);
    return state;
}

ScheduleSnapshot StatusBoard::Schedule() {
    std::lock_guard<std::mutex> g(mutex);
    return schedule;
}
