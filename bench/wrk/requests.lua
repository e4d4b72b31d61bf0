-- Posts the request bodies of a file (one a line) to one path, each thread from its own place
-- in the file, counts the answers that do not say "success", and prints the figures the
-- benchmarks read in one line.
-- Arguments after "--": PATH BODIES_FILE AUTH_HEADER_VALUE [FIRST_LINE]
-- (FIRST_LINE moves every thread's place, so that runs one after another send other bodies.)
local threads = {}
local counter = 0

function setup(thread)
   counter = counter + 1
   thread:set("start", counter * 7919)
   table.insert(threads, thread)
end

function init(args)
   local path, file, auth = args[1], args[2], args[3]
   local headers = { ["Content-Type"] = "application/json", ["ZentuAuth"] = auth }
   requests = {}
   for line in io.lines(file) do
      requests[#requests + 1] = wrk.format("POST", path, headers, line)
   end
   nextRequest = ((start or 0) + (tonumber(args[4]) or 0)) % #requests
   failed = 0
end

function request()
   nextRequest = nextRequest % #requests + 1
   return requests[nextRequest]
end

function response(status, headers, body)
   if not string.find(body, '"status":"success"', 1, true) then
      failed = failed + 1
   end
end

function done(summary, latency, requests)
   local unsuccessful = 0
   for _, thread in ipairs(threads) do
      unsuccessful = unsuccessful + thread:get("failed")
   end
   local broken = summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout
   io.write(string.format("ZORBOLT requests=%d seconds=%.6f p50_us=%d p99_us=%d failed=%d errors=%d\n",
      summary.requests, summary.duration / 1e6, latency:percentile(50), latency:percentile(99),
      unsuccessful, broken))
end
