// Reliable and unreliable windows: numbering, limits, SACK contents, congestion figures,
// and ordered delivery across a wire that drops and reorders packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "online/qvConnection/qvWindow/qvReliableReceiveWindow.h"
#include "online/qvConnection/qvWindow/qvReliableSendWindow.h"
#include "online/qvConnection/qvWindow/qvUnreliableWindow.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online_support.h"

namespace {

class QvConnectionWindowTest : public QvTest {};

// A reliable chunk whose full size is 6 + n bytes for 1 <= n < 128.
qvReference<qvDataChunk> Chunk(uint32_t n, uint8_t fill = 0x5A, bool reliable = true) {
  qvReference<qvMessage> m(new qvMessage(1));
  qvReference<qvByteBuffer> b(new qvByteBuffer(n, false));
  std::vector<uint8_t> bytes(n, fill);
  b->write(bytes.data(), n);
  m->setByteBuffer(b.get());
  return qvReference<qvDataChunk>(new qvDataChunk(m.get(), reliable));
}

qvReference<qvDataChunk> Numbered(uint16_t seq, uint32_t n = 10) {
  qvReference<qvDataChunk> c = Chunk(n);
  c->setSequenceNumber(seq);
  return c;
}

std::vector<qvDataChunk*> DataIn(qvPacket& p, std::vector<qvReference<qvChunk>>* keep) {
  std::vector<qvDataChunk*> out;
  qvReference<qvChunk> c;
  while (p.getNextChunk(&c)) {
    keep->push_back(c);
    if (c->getType() == QV_CT_DATA) {
      out.push_back(static_cast<qvDataChunk*>(c.get()));
    }
  }
  return out;
}

qvReference<qvSAckChunk> SAck(uint16_t cumulative, std::initializer_list<std::pair<int, int>> blocks,
                              int64_t credit = 15000) {
  qvReference<qvSAckChunk> s(new qvSAckChunk(credit, 0));
  s->setCumulativeSeq(cumulative);
  for (const auto& b : blocks) {
    s->addGapBlock(b.first, b.second);
  }
  return s;
}

TEST_F(QvConnectionWindowTest, SendWindowHoldsAtMost128Unacknowledged) {
  qvReliableSendWindow w;
  for (int i = 0; i < 128; ++i) {
    ASSERT_TRUE(w.add(Chunk(10).get())) << i;
  }
  QvLogCapture log;
  EXPECT_FALSE(w.add(Chunk(10).get()));
  EXPECT_TRUE(log.has("reliable message window is full."));
  EXPECT_FALSE(w.allAcked());
}

TEST_F(QvConnectionWindowTest, AckOfUnsentChunkChangesNothing) {
  qvReliableSendWindow w;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(w.add(Chunk(10).get()));
  }
  qvPacket p(1, 1264);
  w.getDataToSend(&p);
  int64_t inFlight = w.getBytesInFlight();
  EXPECT_EQ(inFlight, 3 * 16);
  QvLogCapture log;
  float sample = -1;
  EXPECT_FALSE(w.handleAck(SAck(3, {}).get(), &sample));
  EXPECT_TRUE(log.has("Acking unsent chunk."));
  EXPECT_EQ(w.getBytesInFlight(), inFlight);
  EXPECT_TRUE(w.handleAck(SAck(2, {}).get(), &sample));
  EXPECT_TRUE(w.allAcked());
  EXPECT_EQ(w.getBytesInFlight(), 0);
  // Stale after that: accepted, nothing changes.
  EXPECT_TRUE(w.handleAck(SAck(1, {}).get(), &sample));
  EXPECT_EQ(sample, 0.0f);
}

TEST_F(QvConnectionWindowTest, GapBlocksBeyondWhatWasSentAreRefused) {
  qvReliableSendWindow w;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(w.add(Chunk(10).get()));
  }
  qvPacket p(1, 1264);
  w.getDataToSend(&p);
  EXPECT_FALSE(w.handleAck(SAck(0, {{2, 200}}).get(), nullptr));
  EXPECT_FALSE(w.handleAck(SAck(0, {{0, 1}}).get(), nullptr));
}

TEST_F(QvConnectionWindowTest, ReceiveWindowSAckReportsGapBlocks) {
  qvReliableReceiveWindow r;
  for (uint16_t s : {0, 2, 3, 5}) {
    ASSERT_TRUE(r.add(Numbered(s).get()));
  }
  qvSAckChunk* sack = r.getPendingSAck();
  ASSERT_NE(sack, nullptr);
  EXPECT_EQ(sack->getCumulativeSeq(), 0);
  ASSERT_EQ(sack->getGapBlockCount(), 2u);
  EXPECT_EQ(sack->getGapBlock(0).start, 2);
  EXPECT_EQ(sack->getGapBlock(0).end, 3);
  EXPECT_EQ(sack->getGapBlock(1).start, 5);
  EXPECT_EQ(sack->getGapBlock(1).end, 5);
  EXPECT_EQ(sack->getCredit(), 15000 - 4 * 16);

  ASSERT_TRUE(r.add(Numbered(1).get()));
  sack = r.getPendingSAck();
  EXPECT_EQ(sack->getCumulativeSeq(), 3);
  ASSERT_EQ(sack->getGapBlockCount(), 1u);
  EXPECT_EQ(sack->getGapBlock(0).start, 2);
  EXPECT_EQ(sack->getGapBlock(0).end, 2);

  // In order out, and the pending SACK's credit follows what is read.
  for (uint16_t s : {0, 1, 2, 3}) {
    qvReference<qvDataChunk> c = r.getNextToRead();
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(c->getSequenceNumber(), s);
  }
  EXPECT_FALSE(r.getNextToRead().isValid());
  EXPECT_EQ(r.getPendingSAck()->getCredit(), 15000 - 16);
  // A duplicate of a delivered chunk is accepted and dropped.
  EXPECT_TRUE(r.add(Numbered(2).get()));
  EXPECT_EQ(r.getBytesHeld(), 16);
}

TEST_F(QvConnectionWindowTest, NoSAckUntilTheFirstChunkArrives) {
  qvReliableReceiveWindow r;
  ASSERT_TRUE(r.add(Numbered(1).get()));
  EXPECT_EQ(r.getPendingSAck(), nullptr);
  EXPECT_FALSE(r.getNextToRead().isValid());
  ASSERT_TRUE(r.add(Numbered(0).get()));
  ASSERT_NE(r.getPendingSAck(), nullptr);
  EXPECT_EQ(r.getPendingSAck()->getCumulativeSeq(), 1);
}

TEST_F(QvConnectionWindowTest, ReceiveCreditAndOverflow) {
  qvReliableReceiveWindow r;
  // 120 bytes each (6 + 114): 125 of them hold exactly 15000 bytes; number 1 is missing.
  ASSERT_TRUE(r.add(Numbered(0, 114).get()));
  for (uint16_t s = 2; s <= 124; ++s) {
    ASSERT_TRUE(r.add(Numbered(s, 114).get())) << s;
  }
  EXPECT_EQ(r.getBytesHeld(), 15000 - 120);
  ASSERT_TRUE(r.add(Numbered(125, 114).get()));
  EXPECT_EQ(r.getBytesHeld(), 15000);
  QvLogCapture log;
  EXPECT_FALSE(r.add(Numbered(126, 114).get()));
  EXPECT_TRUE(log.has("Not enough recv window credit."));
  // The hole below the highest is not held to the credit.
  EXPECT_TRUE(r.add(Numbered(1, 114).get()));
  EXPECT_EQ(r.getPendingSAck()->getCumulativeSeq(), 125);

  qvReliableReceiveWindow far;
  ASSERT_TRUE(far.add(Numbered(0).get()));
  EXPECT_FALSE(far.add(Numbered(129).get()));
  EXPECT_TRUE(log.has("Window overflow (a) - info only"));
}

TEST_F(QvConnectionWindowTest, FastRetransmitAfterThreeMissReports) {
  qvReliableSendWindow w;
  w.setRTO(100.0f);  // no time-out during the test
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(w.add(Chunk(100).get()));
  }
  qvPacket first(1, 1264);
  w.getDataToSend(&first);
  EXPECT_EQ(w.getBytesInFlight(), 5 * 106);
  w.setCongestionForTest(400, 15000);  // cwnd far below what is in flight
  // 0 acknowledged, 1 missing, 2..4 received: three times.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(w.handleAck(SAck(0, {{2, 4}}).get(), nullptr));
  }
  w.setCongestionForTest(4000, 15000);
  qvPacket p(1, 1264);
  QvLogCapture log;
  w.getDataToSend(&p);
  std::vector<qvReference<qvChunk>> keep;
  std::vector<qvDataChunk*> sent = DataIn(p, &keep);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->getSequenceNumber(), 1);
  EXPECT_TRUE(log.has("sent retransmit (fast retransmit) 1"));
  EXPECT_EQ(w.getCwnd(), 2576);
  EXPECT_EQ(w.getSsthresh(), 2576);
}

TEST_F(QvConnectionWindowTest, TimeOutShrinksTheWindowAndDoublesTheTimeOut) {
  qvReliableSendWindow w;
  w.setRTO(0.0005f);
  ASSERT_TRUE(w.add(Chunk(50).get()));
  qvPacket p(1, 1264);
  w.getDataToSend(&p);
  qvStopwatch::advanceAllForTest(0.005f);
  qvPacket again(1, 1264);
  QvLogCapture log;
  w.getDataToSend(&again);
  EXPECT_EQ(w.getCwnd(), 1288);
  EXPECT_FLOAT_EQ(w.getRTO(), 0.001f);
  EXPECT_TRUE(log.has("sent retransmit (rto timeout) 0"));
  // Acknowledged after two sends: no round-trip sample.
  float sample = -1.0f;
  ASSERT_TRUE(w.handleAck(SAck(0, {}).get(), &sample));
  EXPECT_EQ(sample, 0.0f);

  qvReliableSendWindow capped;
  capped.setRTO(1.5f);
  EXPECT_FLOAT_EQ(capped.getRTO(), 1.5f);
}

TEST_F(QvConnectionWindowTest, RepeatedTimeOutsDoubleTheTimeOutUpToTwoSeconds) {
  qvReliableSendWindow w;
  ASSERT_TRUE(w.add(Chunk(50).get()));
  qvPacket first(1, 1264);
  w.getDataToSend(&first);
  ASSERT_FALSE(first.isEmpty());
  for (float expected : {0.6f, 1.2f, 2.0f, 2.0f}) {
    qvStopwatch::advanceAllForTest(w.getRTO() + 0.01f);
    qvPacket p(1, 1264);
    w.getDataToSend(&p);
    EXPECT_FLOAT_EQ(w.getRTO(), expected);
    EXPECT_EQ(w.getCwnd(), 1288);
  }
}

// One chunk never acknowledged, polled every 50 ms for four seconds: each resend comes at the
// first poll after the time-out in force, and the time-out doubles once per resend.
TEST_F(QvConnectionWindowTest, TimedOutChunkIsResentAtItsTimeOutWhichDoublesOncePerResend) {
  qvReliableSendWindow w;
  ASSERT_TRUE(w.add(Chunk(50).get()));
  qvPacket first(1, 1264);
  w.getDataToSend(&first);
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(w.getBytesInFlight(), 56);
  std::vector<float> gaps;
  std::vector<float> rtoAfter;
  float sinceSend = 0.0f;
  for (int step = 0; step < 80; ++step) {
    qvStopwatch::advanceAllForTest(0.05f);
    sinceSend += 0.05f;
    qvPacket p(1, 1264);
    w.getDataToSend(&p);
    EXPECT_GE(w.getBytesInFlight(), 0) << step;
    if (!p.isEmpty()) {
      gaps.push_back(sinceSend);
      rtoAfter.push_back(w.getRTO());
      sinceSend = 0.0f;
      EXPECT_EQ(w.getBytesInFlight(), 56) << step;  // counted once, whatever came before
    }
  }
  const float due[] = {0.3f, 0.6f, 1.2f};
  ASSERT_GE(gaps.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GT(gaps[i], due[i] - 0.001f) << i;
    EXPECT_LT(gaps[i], due[i] + 0.051f) << i;
    EXPECT_FLOAT_EQ(rtoAfter[i], i < 2 ? due[i + 1] : 2.0f) << i;
  }
}

// Four chunks time out together: each leaves bytes in flight once, however often the window
// is polled before they can go again under the shrunken congestion window. At the time-out's
// cap the doubling no longer keeps the two left behind from looking timed out on later scans.
TEST_F(QvConnectionWindowTest, TimedOutChunksLeaveBytesInFlightOnce) {
  struct Case {
    float rto;         // in force when the four go out
    float rtoAfter;    // once their loss is counted
  } cases[] = {{0.3f, 0.6f}, {2.0f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rto);
    qvReliableSendWindow w;
    w.setRTO(c.rto);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(w.add(Chunk(1200).get()));
      qvPacket p(1, 1264);
      w.getDataToSend(&p);
      ASSERT_FALSE(p.isEmpty());
    }
    EXPECT_EQ(w.getBytesInFlight(), 4 * 1207);
    qvStopwatch::advanceAllForTest(c.rto + 0.01f);
    QvLogCapture log;
    std::vector<int> resent;
    for (int poll = 0; poll < 6; ++poll) {
      qvPacket p(1, 1264);
      w.getDataToSend(&p);
      std::vector<qvReference<qvChunk>> keep;
      for (qvDataChunk* d : DataIn(p, &keep)) {
        resent.push_back(d->getSequenceNumber());
      }
    }
    // cwnd fell to 1288: the first resend fits under it, the second brings it to 2414, no more.
    EXPECT_EQ(resent, (std::vector<int>{0, 1}));
    EXPECT_TRUE(log.has("sent retransmit (rto timeout) 0"));
    EXPECT_EQ(w.getCwnd(), 1288);
    EXPECT_FLOAT_EQ(w.getRTO(), c.rtoAfter);
    EXPECT_EQ(w.getBytesInFlight(), 2 * 1207);
    // Later scans find 2 and 3 lost already: nothing leaves again, and the time-out stays.
    qvStopwatch::advanceAllForTest(0.25f);
    for (int poll = 0; poll < 3; ++poll) {
      qvPacket p(1, 1264);
      w.getDataToSend(&p);
      EXPECT_TRUE(p.isEmpty());
    }
    EXPECT_EQ(w.getBytesInFlight(), 2 * 1207);
    EXPECT_FLOAT_EQ(w.getRTO(), c.rtoAfter);
    // 0 and 1 acknowledged: 2 and 3 go out again as the window opens.
    ASSERT_TRUE(w.handleAck(SAck(1, {}).get(), nullptr));
    EXPECT_EQ(w.getBytesInFlight(), 0);
    resent.clear();
    for (int poll = 0; poll < 4; ++poll) {
      qvPacket p(1, 1264);
      w.getDataToSend(&p);
      std::vector<qvReference<qvChunk>> keep;
      for (qvDataChunk* d : DataIn(p, &keep)) {
        resent.push_back(d->getSequenceNumber());
      }
    }
    EXPECT_EQ(resent, (std::vector<int>{2, 3}));
    EXPECT_EQ(w.getBytesInFlight(), 2 * 1207);
  }
}

struct IdleCase {
  int64_t cwnd;
  int64_t expected;
};

class QvConnectionWindowIdle : public QvTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(QvConnectionWindowIdle, MoreThanASecondWithNothingToSendHalvesTheWindow) {
  qvReliableSendWindow w;
  w.setCongestionForTest(GetParam().cwnd, 15000);
  qvPacket soon(1, 1264);
  w.getDataToSend(&soon);
  EXPECT_EQ(w.getCwnd(), GetParam().cwnd);  // not idle long enough yet
  qvStopwatch::advanceAllForTest(1.01f);
  qvPacket late(1, 1264);
  w.getDataToSend(&late);
  EXPECT_EQ(w.getCwnd(), GetParam().expected);
  EXPECT_EQ(w.getSsthresh(), 15000);
  EXPECT_EQ(w.getBytesInFlight(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cwnd, QvConnectionWindowIdle,
                         ::testing::Values(IdleCase{20000, 10000}, IdleCase{6000, 5152}, IdleCase{5152, 5152}));

TEST_F(QvConnectionWindowTest, SlowStartGrowsByOneSegmentPerSAckAtMost) {
  qvReliableSendWindow grow;
  grow.setRTO(100.0f);
  uint16_t next = 0;
  int slowStartSteps = 0;
  for (int round = 0; round < 20; ++round) {
    // Fill what is in flight beyond cwnd, then acknowledge one chunk of 1207 bytes.
    while (grow.getBytesInFlight() <= grow.getCwnd() + 1207) {
      ASSERT_TRUE(grow.add(Chunk(1200).get()));
      qvPacket p(1, 1264);
      grow.getDataToSend(&p);
      if (p.isEmpty()) {
        break;
      }
      ++next;
    }
    int64_t before = grow.getCwnd();
    ASSERT_TRUE(grow.handleAck(SAck(static_cast<uint16_t>(round), {}).get(), nullptr));
    int64_t after = grow.getCwnd();
    EXPECT_LE(after - before, 1288);
    if (before <= 15000 && grow.getBytesInFlight() >= before) {
      EXPECT_EQ(after - before, 1207) << round;
      ++slowStartSteps;
    }
  }
  EXPECT_GT(slowStartSteps, 0);
}

TEST_F(QvConnectionWindowTest, UnreliableWindows) {
  qvUnreliableReceiveWindow r;
  EXPECT_TRUE(r.add(Numbered(8).get()));
  EXPECT_TRUE(r.add(Numbered(7).get()));  // older than one accepted: dropped
  EXPECT_TRUE(r.add(Numbered(9).get()));
  EXPECT_EQ(r.getNextToRead()->getSequenceNumber(), 8);
  EXPECT_EQ(r.getNextToRead()->getSequenceNumber(), 9);
  EXPECT_FALSE(r.getNextToRead().isValid());
  r.reset();
  EXPECT_TRUE(r.add(Numbered(0).get()));
  EXPECT_EQ(r.getNextToRead()->getSequenceNumber(), 0);

  // Three chunks of 600 bytes: two fit a packet; the third waits, and keeps its number.
  qvUnreliableSendWindow s;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.add(Chunk(593, 0x11, false).get()));
  }
  std::vector<qvReference<qvChunk>> keep;
  qvPacket a(1, 1264);
  s.getDataToSend(&a);
  std::vector<qvDataChunk*> first = DataIn(a, &keep);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]->getSequenceNumber(), 0);
  EXPECT_EQ(first[1]->getSequenceNumber(), 1);
  EXPECT_EQ(s.getQueued(), 1u);
  qvPacket b(1, 1264);
  s.getDataToSend(&b);
  std::vector<qvDataChunk*> second = DataIn(b, &keep);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]->getSequenceNumber(), 2);
  s.reset();
  EXPECT_EQ(s.getQueued(), 0u);
}

// One chunk always waits behind those that fit: the queue never drains, and must still give
// back the slots of the chunks it sent. Order and numbering hold across the give-back.
TEST_F(QvConnectionWindowTest, UnreliableQueueThatNeverDrainsGivesBackSentSlots) {
  qvUnreliableSendWindow s;
  ASSERT_TRUE(s.add(Chunk(1100, 0, false).get()));
  uint32_t mostSlots = 0;
  for (uint32_t i = 1; i <= 20000; ++i) {
    ASSERT_TRUE(s.add(Chunk(1100, static_cast<uint8_t>(i), false).get()));
    qvPacket p(1, 1264);  // one chunk of 1107 bytes fits
    s.getDataToSend(&p);
    std::vector<qvReference<qvChunk>> keep;
    std::vector<qvDataChunk*> sent = DataIn(p, &keep);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0]->getSequenceNumber(), static_cast<uint16_t>(i - 1));
    ASSERT_EQ(sent[0]->getMessage()->getByteBuffer()->getData()[0], static_cast<uint8_t>(i - 1));
    ASSERT_EQ(s.getQueued(), 1u);
    mostSlots = std::max(mostSlots, s.getQueueCapacity());
  }
  EXPECT_LE(mostSlots, 128u);

  qvUnreliableReceiveWindow r;
  for (uint16_t i = 0; i < 5000; ++i) {
    ASSERT_TRUE(r.add(Numbered(i).get()));
    if (i > 0) {
      ASSERT_EQ(r.getNextToRead()->getSequenceNumber(), i - 1);
    }
  }
  EXPECT_EQ(r.getNextToRead()->getSequenceNumber(), 4999);
  EXPECT_FALSE(r.getNextToRead().isValid());
}

// Both directions through serialised packets on a wire that drops about a quarter of them
// and delivers the rest out of order.
TEST_F(QvConnectionWindowTest, ReliableDeliveryInOrderUnderLossAndReordering) {
  qvReliableSendWindow send;
  qvReliableReceiveWindow receive;
  send.setRTO(0.0f);  // every unacknowledged chunk is due again at once
  std::mt19937 rng(1234);
  std::deque<std::vector<uint8_t>> toReceiver;
  std::deque<std::vector<uint8_t>> toSender;
  auto put = [&rng](std::deque<std::vector<uint8_t>>& q, qvPacket& p) {
    if (p.isEmpty()) {
      return;
    }
    std::vector<uint8_t> bytes(1264);
    uint32_t n = p.serialize(bytes.data(), 1264);
    ASSERT_GT(n, 0u);
    bytes.resize(n);
    if (rng() % 4 == 0) {
      return;  // lost
    }
    q.push_back(bytes);
    if (q.size() > 1 && rng() % 2 == 0) {
      std::swap(q[q.size() - 1], q[rng() % (q.size() - 1)]);
    }
  };

  const int total = 400;
  int queued = 0;
  std::vector<int> delivered;
  for (int step = 0; step < 20000 && static_cast<int>(delivered.size()) < total; ++step) {
    while (queued < total) {
      qvReference<qvDataChunk> c = Chunk(1 + queued % 100, static_cast<uint8_t>(queued));
      if (!send.add(c.get())) {
        break;
      }
      ++queued;
    }
    qvPacket out(7, 1264);
    send.getDataToSend(&out);
    put(toReceiver, out);
    if (!toReceiver.empty()) {
      std::vector<uint8_t> bytes = toReceiver.front();
      toReceiver.pop_front();
      qvPacket in;
      ASSERT_TRUE(in.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())));
      std::vector<qvReference<qvChunk>> keep;
      for (qvDataChunk* d : DataIn(in, &keep)) {
        receive.add(d);
      }
      for (qvReference<qvDataChunk> c = receive.getNextToRead(); c; c = receive.getNextToRead()) {
        const qvByteBuffer* b = c->getMessage()->getByteBuffer();
        ASSERT_NE(b, nullptr);
        int index = static_cast<int>(delivered.size());
        EXPECT_EQ(b->getDataSize(), static_cast<uint32_t>(1 + index % 100));
        EXPECT_EQ(b->getData()[0], static_cast<uint8_t>(index));
        delivered.push_back(index);
      }
      qvPacket ack(7, 1264);
      receive.getDataToSend(&ack);
      put(toSender, ack);
    }
    if (!toSender.empty()) {
      std::vector<uint8_t> bytes = toSender.front();
      toSender.pop_front();
      qvPacket in;
      ASSERT_TRUE(in.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())));
      qvReference<qvChunk> c;
      while (in.getNextChunk(&c)) {
        ASSERT_EQ(c->getType(), QV_CT_SACK);
        ASSERT_TRUE(send.handleAck(static_cast<qvSAckChunk*>(c.get()), nullptr));
      }
    }
  }
  EXPECT_EQ(static_cast<int>(delivered.size()), total);
}

}  // namespace
