-- Step 2: the saved session reopened: what the host shows of each plug-in's parameters. The VST3 shows the values
-- set. The host keeps no value of an LV2 parameter (a property, in the framework's LV2) and learns none from the
-- plug-in, so it shows 0 whatever the plug-in holds: only the exports tell that the LV2 kept its values.
dofile (arg[2] .. "/common.lua")
start_engine ()
assert (load_session (session_dir, session_name), "could not open the session")
assert_shown ("VST3")
write_file (work .. "/reopened", "LV2 " .. describe (shown ("LV2")) .. "\nVST3 " .. describe (shown ("VST3")) .. "\n")
