#include "id_file_target.h"

void describe_id_file(const wchar_t *path, id_file_target &file)
{
    file.path = path;
    log_path(path, file.shown);
    file.named = path[0] != L'\0' && build_id_file_name(path, L"", file.name);
}
