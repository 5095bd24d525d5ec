// The asset tag built-ins of the resource family (asset_add_tags ... tag_get_asset_ids).
#pragma once

void Function_Tags_Register();
